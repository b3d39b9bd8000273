/*
 * Finds the processing panel's cards by comparing a screenshot with the pattern known to lie
 * beneath them, and waits until that rectangle stops moving. cardsOn counts, for each column and
 * each row, the pixels that differ plainly from the pattern, then keeps the outermost column and
 * row whose counts pass a threshold. settledCards keeps grabbing and calling cardsOn until two
 * grabs in a row agree.
 */
#include "capture/PanelCards.h"

#include <QList>
#include <QTest>

#include <utility>

namespace kavelo::test {

QRect cardsOn(const QImage &screen, const QImage &pattern)
{
    // Different sizes cannot be compared pixel for pixel, so the result is an empty rectangle.
    if (screen.size() != pattern.size())
        return {};
    // Both images use one 32-bit layout so their scan lines can be read as QRgb arrays side by
    // side.
    const QImage shot = screen.convertToFormat(QImage::Format_RGB32);
    const QImage reference = pattern.convertToFormat(QImage::Format_RGB32);
    QList<int> columns(shot.width()), rows(shot.height());
    for (int y = 0; y < shot.height(); ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
        const auto *b = reinterpret_cast<const QRgb *>(reference.constScanLine(y));
        for (int x = 0; x < shot.width(); ++x) {
            // The summed difference runs from 0 to 765: (100,100,100) against (150,150,150) gives
            // 150, which counts, and (130,130,130) gives 90, which does not.
            const int difference = qAbs(qRed(a[x]) - qRed(b[x])) + qAbs(qGreen(a[x]) - qGreen(b[x]))
                + qAbs(qBlue(a[x]) - qBlue(b[x]));
            if (difference > 120) {
                ++columns[x];
                ++rows[y];
            }
        }
    }
    // Returns the first and last index whose count reaches `least`, or (-1, -1) when none does.
    auto span = [](const QList<int> &counts, int least) -> std::pair<int, int> {
        int first = -1, last = -1;
        for (int i = 0; i < counts.size(); ++i) {
            if (counts[i] >= least) {
                if (first < 0)
                    first = i;
                last = i;
            }
        }
        return {first, last};
    };
    // A column counts with 60 differing pixels and a row with 200.
    const auto [left, right] = span(columns, 60);
    const auto [top, bottom] = span(rows, 200);
    if (left < 0 || top < 0)
        return {};
    // Two-point QRect corners are inclusive: left 10 and right 19 give a width of 10.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QRect settledCards(const std::function<QImage()> &grab, const QImage &pattern)
{
    QRect previous;
    QRect settled;
    (void)QTest::qWaitFor([&] {
        const QRect cards = cardsOn(grab(), pattern);
        // Only the top-left and the width must match the previous grab, so the height may still be
        // changing.
        if (!cards.isEmpty() && cards.topLeft() == previous.topLeft() && cards.width() == previous.width()) {
            settled = cards;
            return true;
        }
        previous = cards;
        // Waits 300 ms between grabs. On the 30 s timeout `settled` stays empty.
        QTest::qWait(300);
        return false;
    }, 30000);
    return settled;
}

} // namespace kavelo::test
