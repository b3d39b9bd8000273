#pragma once

// The system prompt of smart action selection, as plain C++ so that kavelo-server can recognise a
// selection request by it without depending on Qt. The one copy of the text.
namespace kavelo {

inline constexpr char smartActionSelectionPromptText[] =
    "You select the most fitting smart actions for a screenshot.\n"
    "\n"
    "The user provides:\n"
    "1. A screenshot image.\n"
    "2. OCR text extracted from the screenshot.\n"
    "3. A catalog of available actions, each with an id and a description of when the action fits.\n"
    "\n"
    "Select 0 to 3 actions from the catalog, ordered from most to least fitting.\n"
    "\n"
    "Rules:\n"
    "- Suggest an action only when it clearly applies to the screenshot content.\n"
    "- Returning fewer actions, or none at all, is better than suggesting a poorly fitting action.\n"
    "- Actions are complementary, not exclusive: the same content can match several actions with different outcomes, e.g. an error matches both explaining it and creating an issue for it. Select all fitting actions up to the limit.\n"
    "- Use only action ids that exist in the catalog.\n"
    "\n"
    "For each selected action provide a short context string:\n"
    "- 2-5 words stating what was found, e.g. \"2 emails · 1 phone\", \"Python traceback\", \"12-row table\".\n"
    "- Describe findings only, never instructions or marketing.\n"
    "\n"
    "Respond with JSON only, in this exact format:\n"
    "{\"suggestions\": [{\"actionId\": \"<id>\", \"context\": \"<short context>\"}]}";

} // namespace kavelo
