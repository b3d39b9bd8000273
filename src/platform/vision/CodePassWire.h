#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kavelo {

// The lines ZXingBarcodeReader and its helper program kavelo-decode-codes exchange over the
// helper's socket (its standard input and output), one record a line, plain text so that a run can
// be read in a trace. Shared by both sides; no Qt, because the helper links nothing but zxing.
//
//   to the helper:    image WIDTH HEIGHT        sent with the grey image (8 bits, rows packed)
//                                               as a memory file (SCM_RIGHTS)
//                     read REGION               a region already read by an earlier helper
//                     pass INDEX FORMATS X Y W H INVERTED TRANSPOSED SCALEX SCALEY BEARERS REGION THOROUGH
//                     forget                    the read is over: let go of the image
//   from the helper:  code PASS X0 Y0 X1 Y1 X2 Y2 X3 Y3 PAYLOAD-HEX
//                     done PASS
//                     error TEXT                a request it could not take; it then exits

// One look at the image: the whole of it or a crop, optionally inverted (light-on-dark codes),
// stood upright (bars lying down), enlarged by whole factors, its bearer bars removed. The passes
// of one proposed region (REGION ≥ 0) stop at the first that reads a code. A thorough look is
// zxing's "try harder": every row for linear codes and finder patterns, and its older Data Matrix
// detector as well; about three times the cost of a quick one.
struct CodePass
{
    enum class Formats : char { all = 'a', matrix = 'm', linear = 'l' };

    int index = 0;
    Formats formats = Formats::all;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool inverted = false;
    bool transposed = false;
    int scaleX = 1;
    int scaleY = 1;
    bool removeBearers = false;
    int region = -1;
    bool thorough = true;

    std::string toLine() const;
    static std::optional<CodePass> fromLine(std::string_view line);
};

// A code a pass read, its corners in image pixels.
struct CodeFound
{
    int pass = 0;
    std::array<int, 8> corners{};
    std::string payload; // the bytes zxing reports (UTF-8 text for text codes)

    std::string toLine() const;
    static std::optional<CodeFound> fromLine(std::string_view line);
};

} // namespace kavelo
