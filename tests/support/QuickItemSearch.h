#pragma once

#include <QQuickItem>

#include <functional>

namespace kavelo::test {

// Depth-first search of a scene for the first item that matches, the root included.
inline QQuickItem *findItem(QQuickItem *root, const std::function<bool(QQuickItem *)> &matches)
{
    if (!root)
        return nullptr;
    if (matches(root))
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, matches))
            return found;
    }
    return nullptr;
}

} // namespace kavelo::test
