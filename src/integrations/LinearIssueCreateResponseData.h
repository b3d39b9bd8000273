#pragma once

#include "integrations/LinearIssueCreatePayload.h"

namespace kavelo {

// The "data" of the issue-creation mutation: {"issueCreate": {...}}.
struct LinearIssueCreateResponseData
{
    LinearIssueCreatePayload issueCreate;

    static LinearIssueCreateResponseData fromJson(const QJsonObject &object);
};

} // namespace kavelo
