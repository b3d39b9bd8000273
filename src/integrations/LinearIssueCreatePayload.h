#pragma once

#include "ai/catalog/LinearCreatedIssue.h"

#include <optional>

namespace kavelo {

// Linear's answer to issueCreate: whether it worked and, if so, the new issue.
struct LinearIssueCreatePayload
{
    bool success = false;
    std::optional<LinearCreatedIssue> issue;

    static LinearIssueCreatePayload fromJson(const QJsonObject &object);
};

} // namespace kavelo
