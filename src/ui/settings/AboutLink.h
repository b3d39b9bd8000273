#pragma once

#include <QList>
#include <QString>

namespace kavelo {

// One link of the About section. The addresses are the product's own pages, fixed for the build:
// this is the one place that names them.
struct AboutLink
{
    QString title;
    QString urlPath;

    // Website, community chat, privacy policy, terms and support mail, in the section's order.
    static const QList<AboutLink> &all();
};

} // namespace kavelo
