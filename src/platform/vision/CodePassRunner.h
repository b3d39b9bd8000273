#pragma once

#include "platform/vision/CodePassWire.h"

#include <cstdint>
#include <vector>

namespace kavelo {

// Runs CodePass looks at one grey image with zxing-cpp: copies the crop out, stands it upright,
// paints over bearer bars, enlarges it and maps what zxing reports back to image pixels. Lives in
// the helper program kavelo-decode-codes only, because Debian's zxing-cpp 1.4 is built with
// assertions and some images make it call abort(). Holds a view of the image (not a copy) and the
// regions read so far; one thread.
class CodePassRunner
{
public:
    // `grey` holds width × height bytes, rows packed, and outlives the runner.
    CodePassRunner(const uint8_t *grey, int width, int height, bool tryDownscale);

    // What the pass reads; nothing when it lies outside the image or its region was read already.
    std::vector<CodeFound> run(const CodePass &pass);
    void markRegionRead(int region);

private:
    const uint8_t *m_grey;
    int m_width;
    int m_height;
    bool m_tryDownscale;
    std::vector<uint8_t> m_inverted; // made when a pass first needs it
    std::vector<bool> m_regionRead;
};

} // namespace kavelo
