/*
 * Finds the keywords, strings, comments and numbers of code text for highlighting. forLanguage
 * reduces the info string to its first word and maps it through a static alias table to a
 * canonical language name and a family; tokenize walks the text once. At each non-blank position
 * it tries comments, C preprocessor lines, strings, YAML keys, numbers and words in that order.
 * The family picks the comment and string rules, the language name the finer cases, and keywords
 * come from a static table keyed by the same canonical name. The position only moves forward and
 * each token starts there, so tokens come out ordered and never overlap.
 */
#include "core/CodeTokenizer.h"

#include <QHash>
#include <QSet>

namespace kavelo {

namespace {

// fromLatin1 reads each byte as one character, so only Latin-1 text belongs in these lists.
QSet<QString> words(std::initializer_list<const char *> list)
{
    QSet<QString> set;
    for (const char *word : list)
        set.insert(QString::fromLatin1(word));
    return set;
}

// Reserved words, literal constants and the built-in type names a reader expects coloured.
const QHash<QString, QSet<QString>> &keywordTable()
{
    // A function-local static is initialised exactly once, even with concurrent first callers;
    // every later call returns the same table, which nothing changes afterwards.
    static const QHash<QString, QSet<QString>> table = [] {
        QHash<QString, QSet<QString>> t;
        t.insert(QStringLiteral("python"),
                 words({"False", "None", "True", "and", "as", "assert", "async", "await", "break", "class", "continue",
                        "def", "del", "elif", "else", "except", "finally", "for", "from", "global", "if", "import", "in",
                        "is", "lambda", "match", "case", "nonlocal", "not", "or", "pass", "raise", "return", "self",
                        "try", "while", "with", "yield"}));
        const QSet<QString> javascript =
            words({"async", "await", "break", "case", "catch", "class", "const", "continue", "debugger", "default",
                   "delete", "do", "else", "export", "extends", "false", "finally", "for", "from", "function", "if",
                   "import", "in", "instanceof", "let", "new", "null", "of", "return", "static", "super", "switch",
                   "this", "throw", "true", "try", "typeof", "undefined", "var", "void", "while", "with", "yield"});
        t.insert(QStringLiteral("javascript"), javascript);
        // TypeScript's set is the JavaScript set united with its own words, so a word added to
        // javascript is coloured in both; cpp extends c the same way.
        t.insert(QStringLiteral("typescript"),
                 javascript
                     + words({"abstract", "any", "as", "boolean", "declare", "enum", "implements", "interface",
                              "keyof", "namespace", "never", "number", "private", "protected", "public", "readonly",
                              "string", "type", "unknown"}));
        const QSet<QString> c =
            words({"auto", "bool", "break", "case", "char", "const", "continue", "default", "do", "double", "else",
                   "enum", "extern", "false", "float", "for", "goto", "if", "inline", "int", "long", "NULL",
                   "register", "restrict", "return", "short", "signed", "sizeof", "static", "struct", "switch", "true",
                   "typedef", "union", "unsigned", "void", "volatile", "while"});
        t.insert(QStringLiteral("c"), c);
        t.insert(QStringLiteral("cpp"),
                 c
                     + words({"alignas", "alignof", "catch", "class", "co_await", "co_return", "co_yield", "concept",
                              "consteval", "constexpr", "constinit", "const_cast", "decltype", "delete",
                              "dynamic_cast", "explicit", "export", "friend", "mutable", "namespace", "new",
                              "noexcept", "nullptr", "operator", "override", "final", "private", "protected", "public",
                              "reinterpret_cast", "requires", "static_assert", "static_cast", "template", "this",
                              "throw", "try", "typename", "using", "virtual"}));
        t.insert(QStringLiteral("go"),
                 words({"break", "case", "chan", "const", "continue", "default", "defer", "else", "fallthrough",
                        "false", "for", "func", "go", "goto", "if", "import", "interface", "iota", "map", "nil",
                        "package", "range", "return", "select", "struct", "switch", "true", "type", "var", "bool",
                        "byte", "error", "float64", "int", "int64", "rune", "string", "uint"}));
        t.insert(QStringLiteral("rust"),
                 words({"as", "async", "await", "break", "const", "continue", "crate", "dyn", "else", "enum",
                        "extern", "false", "fn", "for", "if", "impl", "in", "let", "loop", "match", "mod", "move",
                        "mut", "pub", "ref", "return", "self", "Self", "static", "struct", "super", "trait", "true",
                        "type", "unsafe", "use", "where", "while", "bool", "char", "f32", "f64", "i32", "i64", "str",
                        "u8", "u32", "u64", "usize", "String", "Option", "Result", "Some", "None", "Ok", "Err"}));
        t.insert(QStringLiteral("java"),
                 words({"abstract", "assert", "boolean", "break", "byte", "case", "catch", "char", "class", "const",
                        "continue", "default", "do", "double", "else", "enum", "extends", "false", "final",
                        "finally", "float", "for", "if", "implements", "import", "instanceof", "int", "interface",
                        "long", "new", "null", "package", "private", "protected", "public", "record", "return",
                        "short", "static", "super", "switch", "synchronized", "this", "throw", "throws", "true",
                        "try", "var", "void", "volatile", "while"}));
        t.insert(QStringLiteral("shell"),
                 words({"if", "then", "else", "elif", "fi", "for", "while", "until", "do", "done", "case", "esac",
                        "in", "function", "return", "exit", "export", "local", "readonly", "set", "unset", "source",
                        "echo", "cd", "sudo"}));
        // Matched without regard to case.
        t.insert(QStringLiteral("sql"),
                 words({"add", "all", "alter", "and", "as", "asc", "begin", "between", "by", "case", "commit",
                        "constraint", "count", "create", "cross", "default", "delete", "desc", "distinct", "drop",
                        "else", "end", "exists", "false", "foreign", "from", "full", "group", "having", "if", "in",
                        "index", "inner", "insert", "into", "is", "join", "key", "left", "like", "limit", "not",
                        "null", "offset", "on", "or", "order", "outer", "primary", "references", "returning",
                        "right", "rollback", "select", "set", "table", "then", "true", "union", "unique", "update",
                        "values", "view", "when", "where", "with", "integer", "int", "text", "varchar", "boolean",
                        "timestamp", "serial", "bigint", "date"}));
        t.insert(QStringLiteral("json"), words({"true", "false", "null"}));
        // YAML words are compared exactly, so each capitalisation to be coloured is listed; "Yes"
        // or "Off" stay plain.
        t.insert(QStringLiteral("yaml"), words({"true", "false", "null", "yes", "no", "on", "off", "True", "False",
                                                "Null", "TRUE", "FALSE", "NULL"}));
        return t;
    }();
    return table;
}

// QChar::isLetter accepts letters of any script, so a name such as "größe" is read whole; a digit
// never begins a name.
bool isIdentifierStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool isIdentifierPart(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// From `from` to the end of its line (not including the line break).
qsizetype lineEnd(QStringView code, qsizetype from)
{
    const qsizetype newline = code.indexOf(u'\n', from);
    return newline < 0 ? code.size() : newline;
}

// A number starting at `from`: digits, a fraction, an exponent with its sign, a radix prefix,
// digit separators and type suffixes (0x1F, 1_000, 2.5e-3, 10u, 3.0f; C++'s 1'000 where
// `quoteSeparates`).
qsizetype numberEnd(QStringView code, qsizetype from, bool quoteSeparates)
{
    // Letters and digits are taken without checking the radix, so a hex digit, the x of 0x and a u
    // or f suffix all continue the number: "0x1F" ends after F, "10u" after u.
    qsizetype i = from;
    while (i < code.size()) {
        const QChar c = code[i];
        // A quote is taken only after the first character and before a letter or digit, so "1'000"
        // is one number while a quote ending the number stops it.
        if (quoteSeparates && c == u'\'' && i > from && i + 1 < code.size() && code[i + 1].isLetterOrNumber()) {
            ++i;
        } else if (c.isLetterOrNumber() || c == u'_') {
            // An e or E followed by a sign takes the sign too: "2.5e-3" runs 2, the dot, 5, then
            // "e-" as a pair, then 3.
            const bool exponent = (c == u'e' || c == u'E') && i + 1 < code.size()
                && (code[i + 1] == u'+' || code[i + 1] == u'-');
            i += exponent ? 2 : 1;
        } else if (c == u'.' && i + 1 < code.size() && code[i + 1].isDigit()) {
            ++i;
        } else {
            break;
        }
    }
    return i;
}

} // namespace

// Private, so every tokenizer comes from forLanguage and m_language is always a name the keyword
// table holds.
CodeTokenizer::CodeTokenizer(QString language, Family family)
    : m_language(std::move(language))
    , m_family(family)
{
}

// The info string is cut at its first space and then at its first brace, so "js{1,3}" reads as js,
// and lowercased; an empty or unknown name yields nullopt.
std::optional<CodeTokenizer> CodeTokenizer::forLanguage(QStringView info)
{
    // "```python title=x.py": the language is the first word.
    const QString name = info.trimmed().toString().section(u' ', 0, 0).section(u'{', 0, 0).toLower();
    static const QHash<QString, std::pair<QString, Family>> aliases = [] {
        QHash<QString, std::pair<QString, Family>> a;
        const auto add = [&a](std::initializer_list<const char *> names, const char *language, Family family) {
            for (const char *alias : names)
                a.insert(QString::fromLatin1(alias), {QString::fromLatin1(language), family});
        };
        add({"python", "py", "python3", "py3"}, "python", Family::python);
        add({"javascript", "js", "jsx", "mjs", "cjs", "node"}, "javascript", Family::cLike);
        add({"typescript", "ts", "tsx"}, "typescript", Family::cLike);
        add({"c", "h"}, "c", Family::cLike);
        add({"cpp", "c++", "cc", "cxx", "hpp", "hh", "hxx"}, "cpp", Family::cLike);
        add({"go", "golang"}, "go", Family::cLike);
        add({"rust", "rs"}, "rust", Family::cLike);
        add({"java"}, "java", Family::cLike);
        add({"sh", "bash", "shell", "zsh", "console", "shellscript"}, "shell", Family::shell);
        add({"sql", "postgresql", "postgres", "mysql", "sqlite", "plsql"}, "sql", Family::sql);
        add({"json", "jsonc", "json5"}, "json", Family::json);
        add({"yaml", "yml"}, "yaml", Family::yaml);
        return a;
    }();
    const auto found = aliases.constFind(name);
    if (found == aliases.cend())
        return std::nullopt;
    return CodeTokenizer(found->first, found->second);
}

bool CodeTokenizer::isKeyword(QStringView word) const
{
    // The const operator[] returns the set by value, kept alive here by the const reference; a
    // language without an entry would get an empty set and no keywords.
    const QSet<QString> &keywords = keywordTable()[m_language];
    if (m_family == Family::sql)
        return keywords.contains(word.toString().toLower());
    return keywords.contains(word.toString());
}

// Where the string whose opening quote is at `quote` ends (just past its closing quote); the text
// begins at `textStart` (after a triple quote, for instance). Unterminated strings end with their
// line, unless the form may span lines, in which case they end with the code.
qsizetype CodeTokenizer::stringEnd(QStringView code, qsizetype quote, qsizetype textStart) const
{
    const QChar q = code[quote];
    // textStart - quote is 3 after a triple quote and 1 otherwise; a triple closes only on three
    // quotes in a row, so in """a"b""" the lone quote after a is text.
    const qsizetype quoteLength = textStart - quote;
    const bool triple = quoteLength == 3;
    // Go's and JavaScript's backquoted strings, triple-quoted ones and shell strings span lines.
    const bool multiline = triple || q == u'`' || m_family == Family::shell;
    // Raw forms: Go's backquotes, shell single quotes; SQL doubles the quote instead of escaping.
    const bool escapes = !(q == u'`' && m_language == QLatin1String("go")) && !(q == u'\'' && m_family == Family::shell)
        && m_family != Family::sql;
    qsizetype i = textStart;
    while (i < code.size()) {
        const QChar c = code[i];
        // A backslash skips the next character whatever it is, so an escaped quote does not close
        // the string and an escaped newline continues a single-line one; a jump past the end stops
        // the loop.
        if (c == u'\\' && escapes) {
            i += 2;
            continue;
        }
        // Returning the newline's index keeps the line break out of the token.
        if (c == u'\n' && !multiline)
            return i;
        if (c == q) {
            // 'O''Brien': SQL writes a quote inside a string twice.
            if (m_family == Family::sql && i + 1 < code.size() && code[i + 1] == q) {
                i += 2;
                continue;
            }
            if (!triple)
                return i + 1;
            if (code.mid(i, 3) == QString(3, q))
                return i + 3;
        }
        ++i;
    }
    return code.size();
}

QList<CodeToken> CodeTokenizer::tokenize(QStringView code) const
{
    using Kind = CodeToken::Kind;
    QList<CodeToken> tokens;
    // Empty ranges are dropped; one arises when a YAML line starts with a colon, giving a key of
    // length zero.
    const auto add = [&tokens](Kind kind, qsizetype start, qsizetype end) {
        if (end > start)
            tokens.append(CodeToken{kind, start, end - start});
    };
    // JSON gets slash comments too, which covers the jsonc alias; SQL takes only the block form of
    // them, its line comments being "--".
    const bool hashComments = m_family == Family::python || m_family == Family::shell || m_family == Family::yaml;
    const bool slashComments = m_family == Family::cLike || m_family == Family::sql || m_family == Family::json;
    const bool rust = m_language == QLatin1String("rust");
    const bool cFamily = m_language == QLatin1String("c") || m_language == QLatin1String("cpp");

    qsizetype i = 0;
    // Whether only blanks (and YAML's "- ") stand between the line's start and `i`.
    bool lineStart = true;
    while (i < code.size()) {
        const QChar c = code[i];
        const QChar next = i + 1 < code.size() ? code[i + 1] : QChar();
        // Shell and YAML need a blank before # so that "a#b" stays one word; in Python any #
        // outside a string starts a comment.
        const bool afterBlank = i == 0 || code[i - 1].isSpace();

        // Only a newline sets lineStart again; other blanks leave it, so an indented "  #define"
        // or "  key:" still counts as a line start.
        if (c == u'\n') {
            lineStart = true;
            ++i;
            continue;
        }
        if (c.isSpace()) {
            ++i;
            continue;
        }

        // Comments.
        if (slashComments && c == u'/' && next == u'*') {
            const qsizetype close = code.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype end = close < 0 ? code.size() : close + 2;
            add(Kind::comment, i, end);
            i = end;
            lineStart = false;
            continue;
        }
        const bool lineComment = (slashComments && m_family != Family::sql && c == u'/' && next == u'/')
            || (m_family == Family::sql && c == u'-' && next == u'-')
            // "$#" and "${#x}" are no comments: one starts a word.
            || (hashComments && c == u'#' && (afterBlank || m_family == Family::python));
        // lineStart need not be cleared: what follows is the newline, which sets it, or the end of
        // the text.
        if (lineComment) {
            const qsizetype end = lineEnd(code, i);
            add(Kind::comment, i, end);
            i = end;
            continue;
        }
        // C preprocessor lines: the directive is a keyword.
        if (cFamily && c == u'#' && lineStart) {
            // Blanks between # and the directive are taken, so "# define" is one keyword token;
            // the rest of the line, such as <stdio.h> or a quoted path, is tokenized normally
            // afterwards.
            qsizetype end = i + 1;
            while (end < code.size() && code[end] == u' ')
                ++end;
            while (end < code.size() && isIdentifierPart(code[end]))
                ++end;
            add(Kind::keyword, i, end);
            i = end;
            lineStart = false;
            continue;
        }

        // Strings, with Python's prefixes (r"…", f'…', b"…") included.
        qsizetype quote = -1;
        if (c == u'"' || c == u'`' || (c == u'\'' && !rust))
            quote = i;
        // A Rust quote starts a char literal only if it closes right after one character, or
        // within ten positions after a backslash: 'a' has close == i + 2 and '\n' close == i + 3,
        // while in "&'a str" with no later quote it is skipped as punctuation.
        if (rust && c == u'\'') {
            // A char literal ('a', '\n'), not a lifetime ('a).
            const bool escaped = next == u'\\';
            const qsizetype close = code.indexOf(u'\'', i + 1);
            if (close > i && (escaped ? close - i <= 10 : close == i + 2))
                quote = i;
        }
        // Up to two letters from rRbBfFuU directly before a quote, not inside a longer name, begin
        // a string whose token includes the prefix: rb"x" has prefixEnd = i + 2, while "bar" stops
        // at a and falls through to words.
        if (m_family == Family::python && isIdentifierStart(c)) {
            qsizetype prefixEnd = i;
            while (prefixEnd < code.size() && prefixEnd - i < 2 && QStringLiteral("rRbBfFuU").contains(code[prefixEnd]))
                ++prefixEnd;
            if (prefixEnd > i && prefixEnd < code.size() && (code[prefixEnd] == u'"' || code[prefixEnd] == u'\'')
                && (i == 0 || !isIdentifierPart(code[i - 1]))) {
                const qsizetype q = prefixEnd;
                const bool triple = code.mid(q, 3) == QString(3, code[q]);
                const qsizetype end = stringEnd(code, q, q + (triple ? 3 : 1));
                add(Kind::string, i, end);
                i = end;
                lineStart = false;
                continue;
            }
        }
        // JSON only knows double-quoted strings; single quotes and backquotes there fall through
        // and are skipped as punctuation.
        if (quote >= 0 && !(m_family == Family::json && c != u'"')) {
            // Triple quotes count only in Python, Java and YAML, and a backquote never forms a
            // triple.
            const bool tripleForm = m_family == Family::python || m_language == QLatin1String("java")
                || m_family == Family::yaml;
            const bool triple = tripleForm && c != u'`' && code.mid(i, 3) == QString(3, c);
            const qsizetype end = stringEnd(code, i, i + (triple ? 3 : 1));
            // A JSON string followed by ':' is a key; so is a quoted YAML key.
            qsizetype after = end;
            // Only spaces and tabs may stand between a string and its colon: in {"name" : 1} the
            // string "name" is a keyword, but a colon on the next line makes none.
            while (after < code.size() && (code[after] == u' ' || code[after] == u'\t'))
                ++after;
            const bool key = (m_family == Family::json || (m_family == Family::yaml && lineStart))
                && after < code.size() && code[after] == u':';
            add(key ? Kind::keyword : Kind::string, i, end);
            i = end;
            lineStart = false;
            continue;
        }

        // YAML keys ("name:", "- image:") and list dashes.
        if (m_family == Family::yaml && lineStart) {
            // A list dash is skipped without clearing lineStart, so in "- image: x" the key after
            // it is still found.
            if (c == u'-' && (next == u' ' || next.isNull() || next == u'\n')) {
                ++i;
                continue;
            }
            const qsizetype end = lineEnd(code, i);
            qsizetype colon = i;
            // The scan stops at # so a colon in a comment makes no key, and the colon needs a
            // blank or the line end after it: "name: x" gives the keyword "name", while "a:b" is
            // no key.
            while (colon < end && code[colon] != u':' && code[colon] != u'#')
                ++colon;
            if (colon < end && code[colon] == u':' && (colon + 1 == end || code[colon + 1].isSpace())) {
                add(Kind::keyword, i, colon);
                // Resuming after the colon tokenizes the value normally with lineStart false, so
                // in "x: true" the value is coloured as a keyword.
                i = colon + 1;
                lineStart = false;
                continue;
            }
        }
        lineStart = false;

        // Numbers (not the digits inside a name).
        const bool signedNumber = m_family == Family::json && c == u'-' && next.isDigit();
        if ((c.isDigit() || signedNumber || (c == u'.' && next.isDigit())) && (i == 0 || !isIdentifierPart(code[i - 1]))) {
            // Only C++ passes true, so digit separators are read there alone.
            const qsizetype end = numberEnd(code, signedNumber ? i + 1 : i, m_language == QLatin1String("cpp"));
            add(Kind::number, i, end);
            i = end;
            continue;
        }

        // Words.
        if (isIdentifierStart(c)) {
            qsizetype end = i + 1;
            // Every identifier is consumed whole even when it is no keyword, so "format" never
            // yields "for"; names that are no keyword produce no token.
            while (end < code.size() && isIdentifierPart(code[end]))
                ++end;
            // Shell words go on through dashes and dots (apt-get, file.txt): no keyword inside them.
            const bool partOfLongerWord = m_family == Family::shell && end < code.size()
                && (code[end] == u'-' || code[end] == u'.' || code[end] == u'/' || code[end] == u'=');
            const bool shellOption = m_family == Family::shell && i > 0 && (code[i - 1] == u'-' || code[i - 1] == u'$');
            if (!partOfLongerWord && !shellOption && isKeyword(code.mid(i, end - i)))
                add(Kind::keyword, i, end);
            i = end;
            continue;
        }
        // Operators, brackets and other punctuation are skipped one character at a time and stay
        // unhighlighted.
        ++i;
    }
    return tokens;
}

} // namespace kavelo
