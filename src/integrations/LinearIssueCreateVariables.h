#pragma once

#include "integrations/LinearIssueCreateInput.h"

namespace kavelo {

// Variables of the issue-creation mutation: {"input": {...}}.
struct LinearIssueCreateVariables
{
    LinearIssueCreateInput input;

    QJsonObject toJson() const;
};

} // namespace kavelo
