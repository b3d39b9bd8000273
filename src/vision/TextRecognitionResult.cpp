/*
 * Turns one capture's recognized lines into reading-order text. Lines that are blank after
 * trimming are dropped. The rest are sorted from the top down by mid-point. Each line then joins
 * the first row whose mid-point lies within tolerance of its own, and that row's box widens to
 * cover it. Rows are sorted from the top down again, and each row's fragments from left to right,
 * before the text is joined.
 */
#include "vision/TextRecognitionResult.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kavelo {

namespace {

struct RecognizedTextItem
{
    QString text;
    QRectF boundingBox;
};

struct RecognizedTextRow
{
    std::vector<RecognizedTextItem> items;
    QRectF boundingBox;
};

double midY(const QRectF &box)
{
    return box.y() + box.height() / 2.0;
}

// QRectF::united ignores empty rectangles, but a zero-height box still has a position that must
// widen the row, so the union is taken on the edges directly.
QRectF unionOf(const QRectF &a, const QRectF &b)
{
    const double left = std::min(a.left(), b.left());
    const double top = std::min(a.top(), b.top());
    const double right = std::max(a.right(), b.right());
    const double bottom = std::max(a.bottom(), b.bottom());
    return QRectF(left, top, right - left, bottom - top);
}

} // namespace

QString TextRecognitionResult::assembledText(double rowTolerance) const
{
    std::vector<RecognizedTextItem> items;
    items.reserve(static_cast<size_t>(recognizedTextLines.size()));
    for (const RecognizedTextLine &line : recognizedTextLines) {
        // Trimming first means a line of only whitespace is dropped, and no fragment brings its
        // own edge spaces into the row.
        QString text = line.text.trimmed();
        if (!text.isEmpty())
            items.push_back({std::move(text), line.boundingBox.normalized()});
    }
    if (items.empty())
        return {};

    // Normalized coordinates grow upwards: the highest mid-point is the top of the image.
    std::stable_sort(items.begin(), items.end(), [](const auto &a, const auto &b) {
        return midY(a.boundingBox) > midY(b.boundingBox);
    });

    std::vector<RecognizedTextRow> rows;
    for (RecognizedTextItem &item : items) {
        const double itemMid = midY(item.boundingBox);
        const double itemHeight = item.boundingBox.height();
        auto row = std::find_if(rows.begin(), rows.end(), [&](const RecognizedTextRow &candidate) {
            // Example: a row 0.04 high and an item 0.02 high with tolerance 0.7 give a limit of
            // (0.04+0.02)×0.5×0.7 = 0.021. The item joins only if the mid-points are at most 0.021
            // apart. The first row that qualifies wins, not the nearest.
            const double limit = (candidate.boundingBox.height() + itemHeight) * 0.5 * rowTolerance;
            return limit >= std::abs(itemMid - midY(candidate.boundingBox));
        });
        if (row == rows.end()) {
            RecognizedTextRow fresh;
            fresh.boundingBox = item.boundingBox;
            fresh.items.push_back(std::move(item));
            rows.push_back(std::move(fresh));
        } else {
            row->boundingBox = unionOf(row->boundingBox, item.boundingBox);
            row->items.push_back(std::move(item));
        }
    }

    // Needed again because a row's mid-point moves as joined items widen its box.
    std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) {
        return midY(a.boundingBox) > midY(b.boundingBox);
    });

    QStringList rowTexts;
    rowTexts.reserve(static_cast<qsizetype>(rows.size()));
    for (RecognizedTextRow &row : rows) {
        // A stable sort keeps fragments with equal left edges in their top-down order.
        std::stable_sort(row.items.begin(), row.items.end(), [](const auto &a, const auto &b) {
            return a.boundingBox.left() < b.boundingBox.left();
        });
        QStringList texts;
        for (const RecognizedTextItem &item : row.items)
            texts.append(item.text);
        rowTexts.append(texts.join(QLatin1Char(' ')));
    }
    return rowTexts.join(QLatin1Char('\n'));
}

} // namespace kavelo
