// The code block lexer behind syntax highlighting: each language's keywords, strings, comments and
// numbers, the forms that trip simple lexers (strings holding comment marks, comments holding
// quotes, lifetimes, shell's $#), and info strings it must or must not recognise.
#include "core/CodeTokenizer.h"

#include <QTest>

using namespace kavelo;

namespace {

// "kind:text" per token, joined by " | ".
QString describe(const QString &code, const QList<CodeToken> &tokens)
{
    QStringList parts;
    for (const CodeToken &token : tokens) {
        // Any kind not matched by the first three checks is printed as "number".
        const char *kind = token.kind == CodeToken::Kind::keyword ? "keyword"
            : token.kind == CodeToken::Kind::string              ? "string"
            : token.kind == CodeToken::Kind::comment             ? "comment"
                                                                  : "number";
        // The text is cut from the code by start and length, so each expected string shows exactly
        // the span a token covers: a token at start 0 with length 3 over "def area" gives
        // "keyword:def".
        parts << QStringLiteral("%1:%2").arg(QLatin1String(kind), code.mid(token.start, token.length));
    }
    // With no tokens the result is the empty string, which is what rows expecting "" compare
    // against.
    return parts.join(QStringLiteral(" | "));
}

} // namespace

class CodeTokenizerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row holds the name passed to forLanguage (often an alias or in mixed case), the code,
    // and the describe() output expected for it.
    void tokens_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");

        QTest::addRow("python")
            << "python" << "def area(r):\n    return 3.14 * r ** 2  # pi r squared\n"
            << "keyword:def | keyword:return | number:3.14 | number:2 | comment:# pi r squared";
        // The '#' inside f'{x}#no' and the "# two" line inside the triple-quoted string stay part
        // of their strings rather than opening comments, and the f and rb prefixes belong to the
        // string tokens.
        QTest::addRow("python prefixed and triple-quoted strings")
            << "py" << "s = f'{x}#no' + rb\"\\x00\"\ndoc = \"\"\"one\n# two\n\"\"\"\nif s: pass"
            << "string:f'{x}#no' | string:rb\"\\x00\" | string:\"\"\"one\n# two\n\"\"\" | keyword:if | keyword:pass";
        // Keywords and digits inside identifiers (import in import_rate, the 2 in x2, is in is_ok)
        // produce no tokens at all.
        QTest::addRow("python names holding keywords and digits")
            << "python" << "import_rate = x2 + is_ok" << "";
        // The "//" in the template literal's URL stays inside the string, and 0x1F is a single hex
        // number.
        QTest::addRow("javascript")
            << "js" << "const url = `https://x/${id}`; // fetch it\nlet n = 0x1F;"
            << "keyword:const | string:`https://x/${id}` | comment:// fetch it | keyword:let | number:0x1F";
        QTest::addRow("typescript")
            << "TypeScript" << "interface User { name: string; age?: number }\nexport type Id = 'a' | \"b\";"
            << "keyword:interface | keyword:string | keyword:number | keyword:export | keyword:type | string:'a' | string:\"b\"";
        // "#include" is one keyword token, the angle-bracket header is no string, the quotes
        // inside the block comment open nothing, and 1e-3f is one number with its exponent sign
        // and suffix.
        QTest::addRow("c")
            << "c" << "#include <stdio.h>\nint main(void) { /* a \"quote\" */ return printf(\"%d\\n\", 1e-3f); }"
            << "keyword:#include | keyword:int | keyword:void | comment:/* a \"quote\" */ | keyword:return | string:\"%d\\n\" | number:1e-3f";
        // The digit separator in 42'0 keeps one number instead of starting a character literal,
        // and the quoted text after // stays in the comment.
        QTest::addRow("c++")
            << "c++" << "template <typename T>\nconstexpr auto x = std::size_t{42'0}; // \"not a string\""
            << "keyword:template | keyword:typename | keyword:constexpr | keyword:auto | number:42'0 | comment:// \"not a string\"";
        // The backtick raw string runs across the newline and keeps its backslash.
        QTest::addRow("go")
            << "golang" << "func main() {\n\tmsg := `raw \\n\nline`\n\tfmt.Println(msg, 'x', nil)\n}"
            << "keyword:func | string:`raw \\n\nline` | string:'x' | keyword:nil";
        // The 'a in <'a> and &'a must not open strings, while 'x' and '\n' do; 1_000u32 keeps its
        // underscore and suffix.
        QTest::addRow("rust lifetimes are no strings")
            << "rs" << "fn first<'a>(s: &'a str) -> char { let c = 'x'; '\\n'; 1_000u32 }"
            << "keyword:fn | keyword:str | keyword:char | keyword:let | string:'x' | string:'\\n' | number:1_000u32";
        QTest::addRow("java text block")
            << "java" << "public static final String Q = \"\"\"\n  SELECT 1\n  \"\"\"; // done"
            << "keyword:public | keyword:static | keyword:final | string:\"\"\"\n  SELECT 1\n  \"\"\" | comment:// done";
        // $# must not start a comment, 'raw \' ends at the quote after the backslash, and the
        // "done" in done-tool is no keyword.
        QTest::addRow("shell")
            << "bash" << "if [ $# -gt 0 ]; then echo \"$1\" 'raw \\'; fi # end\nsudo apt-get install -y done-tool"
            << "keyword:if | number:0 | keyword:then | keyword:echo | string:\"$1\" | string:'raw \\' | keyword:fi | comment:# end | keyword:sudo";
        // Upper-case keywords still match, and the doubled quote in 'O''Brien' stays inside one
        // string.
        QTest::addRow("sql ignores case")
            << "SQL" << "SELECT name FROM users -- active only\nWHERE id = 'O''Brien' AND age > 21;"
            << "keyword:SELECT | keyword:FROM | comment:-- active only | keyword:WHERE | string:'O''Brien' | keyword:AND | number:21";
        // A string followed by a colon is reported as a keyword (the key), while value strings
        // stay strings; the minus sign is part of -36.5.
        QTest::addRow("json keys and values")
            << "json" << "{\"name\": \"Ada\", \"age\": -36.5, \"admin\": true, \"tags\": null}"
            << "keyword:\"name\" | string:\"Ada\" | keyword:\"age\" | number:-36.5 | keyword:\"admin\" | keyword:true | keyword:\"tags\" | keyword:null";
        // Keys before colons become keywords, and the colon inside "nginx:1.25" does not split the
        // string.
        QTest::addRow("yaml")
            << "yml" << "services:\n  web:\n    image: \"nginx:1.25\"  # pinned\n    ports:\n      - 8080\n    debug: false\n"
            << "keyword:services | keyword:web | keyword:image | string:\"nginx:1.25\" | comment:# pinned | keyword:ports | number:8080 | keyword:debug | keyword:false";
        // The unterminated string stops at its newline, so the next line is lexed normally and y =
        // 1 still yields number:1.
        QTest::addRow("unterminated string ends with its line")
            << "python" << "x = 'open\ny = 1" << "string:'open | number:1";
        // A block comment with no close runs to the end of the code, across the newline.
        QTest::addRow("unterminated block comment ends with the code")
            << "java" << "int a; /* never closed\nreturn a;" << "keyword:int | comment:/* never closed\nreturn a;";
    }

    void tokens()
    {
        QFETCH(QString, language);
        QFETCH(QString, code);
        QFETCH(QString, expected);
        const auto tokenizer = CodeTokenizer::forLanguage(language);
        // A null tokenizer would fail the row here, before tokenize is called.
        QVERIFY(tokenizer);
        QCOMPARE(describe(code, tokenizer->tokenize(code)), expected);
    }

    void languages_data()
    {
        QTest::addColumn<QString>("info");
        QTest::addColumn<QString>("language");
        // Rows show the info-string rules: aliases map to one name, leading spaces, case and
        // trailing attributes are ignored, braces attached to the name are dropped, console maps
        // to shell, and unknown, empty or "text" info gives no tokenizer.
        QTest::addRow("alias") << "ts" << "typescript";
        QTest::addRow("case and attributes") << "  Python title=\"a.py\"" << "python";
        QTest::addRow("braced attributes") << "cpp{.numberLines}" << "cpp";
        QTest::addRow("shell session") << "console" << "shell";
        QTest::addRow("unknown") << "brainfuck" << "";
        QTest::addRow("none") << "" << "";
        QTest::addRow("plain text") << "text" << "";
    }

    void languages()
    {
        QFETCH(QString, info);
        QFETCH(QString, language);
        const auto tokenizer = CodeTokenizer::forLanguage(info);
        // No tokenizer becomes an empty QString, so the rows without a language compare against
        // "".
        QCOMPARE(tokenizer ? tokenizer->language() : QString(), language);
    }

    void tokensStayInsideTheCode()
    {
        // Every language over every other language's sample: tokens in order, never overlapping or
        // reaching past the end, whatever the input.
        const QStringList samples = {
            QStringLiteral("def f():\n  return '''x"), QStringLiteral("/* a */ \"b\\"), QStringLiteral("`x\n"),
            QStringLiteral("key: 'v\n- 1e"), QStringLiteral("#!/bin/sh\necho $((1+2))"), QStringLiteral("'"),
            QStringLiteral("\"\\"), QStringLiteral("0x"), QStringLiteral("--"), QStringLiteral("r'"),
        };
        // Short names such as sh and rust are used here as well, so aliases are covered too.
        for (const char *name : {"python", "js", "ts", "c", "cpp", "go", "rust", "java", "sh", "sql", "json", "yaml"}) {
            const auto tokenizer = CodeTokenizer::forLanguage(QString::fromLatin1(name));
            QVERIFY(tokenizer);
            for (const QString &sample : samples) {
                qsizetype previousEnd = 0;
                for (const CodeToken &token : tokenizer->tokenize(sample)) {
                    // start >= previousEnd enforces order without overlap, length > 0 rejects
                    // empty tokens, and the last check keeps each token inside the sample.
                    QVERIFY2(token.start >= previousEnd && token.length > 0 && token.start + token.length <= sample.size(),
                             qPrintable(QStringLiteral("%1 on %2").arg(QLatin1String(name), sample)));
                    previousEnd = token.start + token.length;
                }
            }
        }
    }
};

QTEST_GUILESS_MAIN(CodeTokenizerTest)
#include "tst_codetokenizer.moc"
