#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace kavelo {

// One highlighted stretch of source code: its kind and where it lies in the text (in UTF-16 code
// units, as QString counts).
struct CodeToken
{
    enum class Kind { keyword, string, comment, number };

    Kind kind = Kind::keyword;
    qsizetype start = 0;
    qsizetype length = 0;

    bool operator==(const CodeToken &) const = default;
};

// Finds the keywords, strings, comments and numbers of a code block in one of the languages answers
// most often show (Python, JavaScript/TypeScript, C/C++, Go, Rust, Java, shell, SQL, JSON and YAML),
// for syntax highlighting. A lexer, not a parser: it knows each language's comment and string forms
// and its reserved words, which is what colouring needs, and never fails — text it does not
// recognise stays unhighlighted. Stateless and cheap to copy; any thread.
class CodeTokenizer
{
public:
    // The tokenizer for a fenced code block's info string ("python", "ts", "c++", "yml", …; case
    // and anything after the first word are ignored); none for a language it does not know.
    static std::optional<CodeTokenizer> forLanguage(QStringView info);

    // The language's canonical name ("python", "javascript", "typescript", "c", "cpp", "go",
    // "rust", "java", "shell", "sql", "json", "yaml").
    const QString &language() const { return m_language; }

    // The tokens of `code`, in order and not overlapping. Comments and strings may span lines.
    QList<CodeToken> tokenize(QStringView code) const;

private:
    enum class Family { cLike, python, shell, sql, json, yaml };

    CodeTokenizer(QString language, Family family);

    bool isKeyword(QStringView word) const;
    qsizetype stringEnd(QStringView code, qsizetype quote, qsizetype textStart) const;

    QString m_language;
    Family m_family;
};

} // namespace kavelo
