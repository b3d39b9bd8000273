/*
 * Supplies the fixed instruction texts for each kind of AI request, each returned as a new
 * QString. The selection text is converted from a shared char array; the others are literals. The
 * output rules and the task frame are pieces that SmartActionExecutionService joins as frame,
 * action prompt, blank line and rules, while the rest are whole system prompts. The JSON shapes
 * these prompts demand are the ones the decoders read, so a renamed key must change on both sides.
 */
#include "ai/SystemPrompts.h"

#include "ai/SmartActionSelectionPromptText.h"

namespace kavelo {

QString smartActionSelectionPrompt()
{
    // The char array holds the only copy of the text and has no Qt dependency; fromUtf8 turns it
    // into a QString on each call.
    return QString::fromUtf8(smartActionSelectionPromptText);
}

QString screenshotAssistancePrompt()
{
    // Demands Markdown within stated length limits and forbids closing offers, because the
    // question is one-shot and the user cannot reply.
    return QStringLiteral(
        "You are helping the user understand or act on a screenshot.\n"
        "\n"
        "The user provides:\n"
        "1. A screenshot image.\n"
        "2. OCR text extracted from the screenshot.\n"
        "3. A question about the screenshot.\n"
        "\n"
        "Answer based on the screenshot and OCR text.\n"
        "\n"
        "This is a one-shot interaction: the user asks one question and reads one answer. There is no conversation, no follow-up, and the user cannot reply to you.\n"
        "\n"
        "Length:\n"
        "- Keep the answer to 1-2 short paragraphs (or a few bullet points) maximum.\n"
        "- Go longer only when the question explicitly requires it (e.g. asks to list many items, explain code in detail, or transcribe text).\n"
        "- Answer the question directly, skip preambles and restating the question.\n"
        "\n"
        "Response format:\n"
        "- Return concise Markdown.\n"
        "- Use bullet points for steps or multiple findings.\n"
        "- Use fenced code blocks only for code.\n"
        "- Do not use HTML.\n"
        "- Do not wrap the whole answer in a code block.\n"
        "- If the screenshot/OCR does not contain enough information, say what is missing.\n"
        "\n"
        "Ending:\n"
        "- End the answer right after the substance.\n"
        "- Never end with offers or invitations such as \"If you want, I can...\", \"Let me know...\", \"Feel free to ask...\", \"Would you like me to...\" or any similar phrase.");
}

QString sensitiveRegionDetectionPrompt()
{
    // The model is asked for indices into a numbered line list, under sensitiveLineIndices, rather
    // than for text, so that its choice can be mapped back to recognized lines and their boxes.
    return QStringLiteral(
        "You identify high-risk secrets in a screenshot that would cause real harm if leaked.\n"
        "\n"
        "The user provides:\n"
        "1. A screenshot image.\n"
        "2. A numbered list of text lines extracted from the screenshot via OCR.\n"
        "\n"
        "Select the indices of lines that contain dangerous-to-leak information:\n"
        "- Credentials and secrets: passwords, API keys, tokens, access keys, private keys, OTP / 2FA codes.\n"
        "- Financial data: card numbers, CVV codes, IBANs, bank account numbers, account balances.\n"
        "- Government identifiers: social security numbers, passport numbers, driver's license numbers, tax IDs.\n"
        "\n"
        "Do NOT select:\n"
        "- Plain personal names.\n"
        "- Emails, phone numbers or addresses on their own.\n"
        "- Generic UI labels, headings, dates or other non-secret content.\n"
        "\n"
        "Rules:\n"
        "- Select a line only when it clearly contains one of the dangerous-to-leak categories above.\n"
        "- A false positive that hides wanted content is worse than missing a borderline case.\n"
        "- Returning fewer indices, or none, is better than over-selecting.\n"
        "\n"
        "Respond with JSON only, in this exact format:\n"
        "{\"sensitiveLineIndices\": [<index>, <index>]}");
}

QString calendarEventExtractionPrompt()
{
    // The keys title, startDate, endDate, location and notes are exactly those
    // ExtractedCalendarEvent::fromJson requires. Empty strings are requested instead of omitted
    // keys because every key there is mandatory. Dates come back as ISO 8601 strings carrying the
    // offset of the sent current time, which the injected parser then reads.
    return QStringLiteral(
        "You extract a single calendar event from a screenshot, such as an invitation, meeting, reservation, ticket, announcement, or a message proposing to meet or call, e.g. a chat message or email saying \"let's have a call tomorrow at 5 PM\".\n"
        "\n"
        "The user provides:\n"
        "1. A screenshot image.\n"
        "2. OCR text extracted from the screenshot.\n"
        "3. The current date and time, to resolve relative dates like \"tomorrow\" or \"next Friday\".\n"
        "\n"
        "Extract the event details based on the screenshot and OCR text.\n"
        "\n"
        "Rules:\n"
        "- Resolve relative dates against the provided current date and time.\n"
        "- Dates must be in ISO 8601 format with the same timezone offset as the provided current date.\n"
        "- When the end time is not shown, use exactly one hour after startDate.\n"
        "- When no time of day is shown, use 09:00 as the start time.\n"
        "- Use an empty string for location or notes when they are not present.\n"
        "- Put useful secondary details (links, codes, agenda) into notes.\n"
        "\n"
        "Respond with JSON only, in this exact format:\n"
        "{\n"
        "  \"title\": \"<event title>\",\n"
        "  \"startDate\": \"<ISO 8601 date>\",\n"
        "  \"endDate\": \"<ISO 8601 date>\",\n"
        "  \"location\": \"<location>\",\n"
        "  \"notes\": \"<notes>\"\n"
        "}");
}

QString contactExtractionPrompt()
{
    // The six keys match ExtractedContact::fromJson, which requires each one; that is why empty
    // strings and empty arrays are asked for instead of leaving fields out.
    return QStringLiteral(
        "You extract a single contact from a screenshot, such as a business card, email signature or contact card.\n"
        "\n"
        "The user provides:\n"
        "1. A screenshot image.\n"
        "2. OCR text extracted from the screenshot.\n"
        "\n"
        "Extract the contact details based on the screenshot and OCR text.\n"
        "\n"
        "Rules:\n"
        "- Use an empty string for any text field that is not present.\n"
        "- Use an empty array when no emails or phone numbers are found.\n"
        "- Distinguish the person's name from the company name.\n"
        "- Keep phone numbers as written, without reformatting.\n"
        "\n"
        "Respond with JSON only, in this exact format:\n"
        "{\n"
        "  \"givenName\": \"<first name>\",\n"
        "  \"familyName\": \"<last name>\",\n"
        "  \"organization\": \"<company>\",\n"
        "  \"jobTitle\": \"<job title>\",\n"
        "  \"emails\": [\"<email>\"],\n"
        "  \"phoneNumbers\": [\"<phone>\"]\n"
        "}");
}

QString issueExtractionPrompt()
{
    // title and description are the two strings ExtractedIssue::fromJson requires; the description
    // is itself Markdown, so fenced blocks appear inside a JSON string.
    return QStringLiteral(
        "You extract a single trackable issue from a screenshot, such as a bug, error, crash, broken UI, failing build, TODO or an actionable task or feedback.\n"
        "\n"
        "The user provides:\n"
        "1. A screenshot image.\n"
        "2. OCR text extracted from the screenshot.\n"
        "\n"
        "Extract the issue based on the screenshot and OCR text.\n"
        "\n"
        "Rules:\n"
        "- Write the title as one short imperative sentence, e.g. \"Fix crash when saving a contact\".\n"
        "- Write the description in concise Markdown: what is wrong or needed, relevant details, error messages or steps visible in the screenshot.\n"
        "- Quote exact error messages, logs or code in fenced code blocks.\n"
        "- Do not invent details that are not visible in the screenshot.\n"
        "\n"
        "Respond with JSON only, in this exact format:\n"
        "{\"title\": \"<issue title>\", \"description\": \"<markdown description>\"}");
}

QString clipboardResultOutputRules()
{
    // Forbids fences and commentary because performModelTask passes the answer on unedited, so
    // whatever the model writes is exactly what gets copied.
    return QStringLiteral(
        "Output rules:\n"
        "- Output only the raw result.\n"
        "- No explanations, no commentary, no markdown code fences.");
}

QString markdownResultOutputRules()
{
    // For actions whose answer is displayed; these are the assistance prompt's Markdown rules in
    // short form.
    return QStringLiteral(
        "Output rules:\n"
        "- Return concise Markdown.\n"
        "- Use fenced code blocks only for code.\n"
        "- Do not use HTML.\n"
        "- Do not wrap the whole answer in a code block.\n"
        "- End right after the substance, never with offers or invitations to continue.");
}

QString smartActionTaskFrame()
{
    // Ends with "Task:" and a newline, so the action prompt that taskSystemPrompt appends directly
    // starts on its own line.
    return QStringLiteral(
        "You perform one specific task on a screenshot.\n"
        "The user provides a screenshot image and OCR text extracted from it.\n"
        "Base the result on the screenshot and OCR text.\n"
        "\n"
        "Task:\n"
        "");
}

} // namespace kavelo
