// Each concern has one way in src/: the checks below fail on a line that goes
// another way, so the pattern new code copies is the shared one.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The tree under test: the repository, or a copy of it.
QString sourceFolder()
{
    // Setting the variable points the checks at another tree; unset or empty, the parent of the
    // test data folder is used.
    const QByteArray overridden = qgetenv("MARIGOLD_LAYOUT_ROOT");
    const QString root = overridden.isEmpty()
                             ? QDir(QStringLiteral(MARIGOLD_TEST_DATA_DIR)).absoluteFilePath(QStringLiteral(".."))
                             : QString::fromLocal8Bit(overridden);
    // Cleaning folds the ".." away.
    return QDir::cleanPath(root + QStringLiteral("/src"));
}

// One forbidden pattern, tried on one line of blanked code at a time, so it must fit on a single
// line. `what` becomes the text of the report.
struct Rule {
    const char *what;
    QRegularExpression pattern;
    // Files (relative to src/, or a folder ending in '/') where the way itself lives.
    QStringList home;
};

// An empty list makes no file a home, so such a rule holds for the whole of src/.
bool isHome(const QString &file, const QStringList &home)
{
    // A trailing slash compares by prefix: "widgets/" covers all files below that folder. Without
    // the slash the entry must equal the whole relative path, as "common/scheduler.cpp" does.
    return std::any_of(home.begin(), home.end(), [&](const QString &h) {
        return h.endsWith(QLatin1Char('/')) ? file.startsWith(h) : file == h;
    });
}

// A malformed pattern does not throw here: QRegularExpression just matches nothing, and its rule
// would pass on any source. Try a new pattern on a line that should fail.
QRegularExpression re(const char *pattern)
{
    return QRegularExpression(QString::fromLatin1(pattern));
}

// Built once, on the first call, as the rules are tried on each line of each source. Where a
// pattern spans two raw literals, the compiler joins them with nothing between, so the `|` at the
// end of the first one has to stay.
const std::vector<Rule> &lineRules()
{
    static const std::vector<Rule> rules = {
        {"exceptions derive from marigold::Error (common/errors.h)",
         re(R"(\bstd::(runtime_error|logic_error|invalid_argument|domain_error|range_error|out_of_range|)"
            R"(length_error|overflow_error|underflow_error|system_error)\b)"),
         {}},
        {"errors are thrown as marigold::Error types, never std:: ones", re(R"(\bthrow\s+std::)"), {}},
        {"exception types derive from marigold::Error, not from std:: exceptions",
         re(R"(\b(class|struct)\s+\w+(\s+final)?\s*:[^{;]*\bstd::(exception|\w+_error|out_of_range|length_error|)"
            R"(bad_\w+)\b)"),
         {QStringLiteral("common/errors.h")}},
        {"errors are told apart by catching their type", re(R"(\bdynamic_cast\s*<)"), {}},
        {"logging goes through commonPrint()", re(R"(\b(qDebug|qInfo|qWarning|qCritical|qFatal)\s*\(|std::(cout|cerr)\b)"),
         {QStringLiteral("common/common_print.cpp")}},
        {"work leaves the UI thread through runInBackground", re(R"(\bQtConcurrent::)"),
         {QStringLiteral("common/background_task.h")}},
        // The database and the exit watchdog keep threads of their own: SQLite
        // runs on one, and the watchdog must run while the UI thread hangs.
        {"threads are the worker's (common/background_task.h, common/threads.h)",
         re(R"(\bstd::j?thread\b|\bQThread(Pool)?\b)"),
         {QStringLiteral("common/background_task.h"), QStringLiteral("common/threads.h"),
          QStringLiteral("common/threads.cpp"), QStringLiteral("common/exit_watchdog.cpp"),
          QStringLiteral("database/sql_executor.h"), QStringLiteral("database/sql_executor.cpp")}},
        {"waits go through the scheduler, never a sleep",
         re(R"(\bsleep_(for|until)\b|\b[mu]?sleep\s*\(|\bqSleep\b)"), {QStringLiteral("common/exit_watchdog.cpp")}},
        {"files are written through the atomic writer (common/file_ext.h)",
         re(R"(\bQSaveFile\b|\b(QIODevice|QIODeviceBase|QFile)::(WriteOnly|ReadWrite|Append|Truncate|NewOnly)\b|)"
            R"(\bstd::ofstream\b|\bfopen\s*\()"),
         {QStringLiteral("common/file_ext.cpp")}},
        {"nothing blocks the UI thread waiting on a process or a socket",
         re(R"(\bwaitFor(Started|Finished|ReadyRead|BytesWritten|Connected|Disconnected|NewConnection)\s*\()"), {}},
        // The core service keeps the core, the one long-lived child process.
        {"programs run through the command runner, which waits with a limit", re(R"(\bQProcess\b)"),
         {QStringLiteral("platform/command_runner.h"), QStringLiteral("platform/command_runner.cpp"),
          QStringLiteral("core/core_service.h"), QStringLiteral("core/core_service.cpp")}},
        // Animation frame timers of the UI are the one other home.
        {"bounded waits use withTimeout on the injected scheduler", re(R"(\bQTimer\b)"),
         {QStringLiteral("common/scheduler.cpp"), QStringLiteral("widgets/"), QStringLiteral("views/"),
          QStringLiteral("app/")}},
    };
    return rules;
}

// Both fields feed the reports: `file` is compared with the homes of a rule, and offsets into
// `text` turn into line numbers.
struct Source {
    QString file; // relative to src/
    QString text; // comments and literals blanked out, lines kept
};

// The code of a source with comments, string and character literals replaced
// by spaces (newlines stay, so offsets keep their line).
QString codeOnly(const QString &text)
{
    // The scan reads `text` and blanks only `out`, so what has been blanked cannot change how the
    // rest is read. Both keep the same length, and an offset means the same place in either.
    QString out = text;
    qsizetype i = 0;
    const qsizetype n = text.size();
    // `to` may lie past the end of the text; the second bound in the loop takes care of it.
    auto blank = [&](qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to && k < n; ++k) {
            if (out[k] != QLatin1Char('\n'))
                out[k] = QLatin1Char(' ');
        }
    };
    // Each turn starts outside any comment or literal and jumps past the whole of what it finds.
    // That is why a quote in a comment opens no string, and a // inside a string starts no
    // comment.
    while (i < n) {
        const QChar c = text[i];
        const QChar next = i + 1 < n ? text[i + 1] : QChar();
        if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
            // A comment on the last line may have no newline after it; it then runs to the end of
            // the text.
            const qsizetype end = text.indexOf(QLatin1Char('\n'), i);
            blank(i, end < 0 ? n : end);
            i = end < 0 ? n : end;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            blank(i, end < 0 ? n : end + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char('R') && next == QLatin1Char('"') && (i == 0 || !text[i - 1].isLetterOrNumber())) {
            // The delimiter between the quote and the bracket decides what ends the literal: R"x(
            // is closed by )x", and a plain )" inside it is content. Raw strings are tested before
            // ordinary ones because a backslash escapes nothing in them.
            const qsizetype open = text.indexOf(QLatin1Char('('), i + 2);
            const QString closing = QLatin1Char(')') + text.mid(i + 2, open - i - 2) + QLatin1Char('"');
            const qsizetype end = text.indexOf(closing, open);
            blank(i + 2, end < 0 ? n : end);
            i = end < 0 ? n : end + closing.size();
        } else if (c == QLatin1Char('"') || (c == QLatin1Char('\'') && !(i > 0 && text[i - 1].isLetterOrNumber()))) {
            // A backslash skips two characters, so \" does not end the string. The search also
            // stops at a newline, which keeps an unpaired quote from blanking the lines below. An
            // apostrophe after a letter or digit, as in 1'000, opens no literal.
            qsizetype k = i + 1;
            while (k < n && text[k] != c && text[k] != QLatin1Char('\n'))
                k += text[k] == QLatin1Char('\\') ? 2 : 1;
            blank(i + 1, k);
            i = k + 1;
        } else {
            ++i;
        }
    }
    return out;
}

QList<Source> sources()
{
    const QString root = sourceFolder();
    QList<Source> out;
    // Files that cannot be opened are left out of the result.
    QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            out.append({QDir(root).relativeFilePath(path), codeOnly(QString::fromUtf8(file.readAll()))});
    }
    // The directory iterator promises no order; sorting keeps the reports in the same order from
    // run to run.
    std::sort(out.begin(), out.end(), [](const Source &a, const Source &b) { return a.file < b.file; });
    return out;
}

int lineAt(const QString &text, qsizetype offset)
{
    return int(text.left(offset).count(QLatin1Char('\n'))) + 1;
}

// The index just past the bracket that closes the one at `open`.
qsizetype pastClosing(const QString &text, qsizetype open)
{
    // `open` must be the index of a (, < or {: any other character is treated as a brace. Just
    // this one kind of bracket is counted, the others are passed over.
    const QChar opening = text[open];
    const QChar closing = opening == QLatin1Char('(')   ? QLatin1Char(')')
                          : opening == QLatin1Char('<') ? QLatin1Char('>')
                                                        : QLatin1Char('}');
    // From the first < of "<QList<int>> f" the depth goes 1, 2, 1, 0, and the result is the index
    // of the space before f. With no closing bracket the result is the end of the text.
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        if (text[i] == opening)
            ++depth;
        else if (text[i] == closing && --depth == 0)
            return i + 1;
    }
    return text.size();
}

// The parameters of a list, split at its top-level commas.
QStringList parameters(const QString &list)
{
    // "QMap<int, QString> m, int n" gives two entries, since the first comma is at depth 1. Each
    // entry is simplified, so a parameter written over several lines becomes one line in a report.
    QStringList out;
    int depth = 0;
    QString current;
    for (const QChar c : list) {
        if (QStringLiteral("<([{").contains(c))
            ++depth;
        else if (QStringLiteral(">)]}").contains(c))
            --depth;
        if (c == QLatin1Char(',') && depth == 0) {
            out.append(current.simplified());
            current.clear();
        } else {
            current.append(c);
        }
    }
    // An empty list between the brackets gives no parameters rather than one empty one.
    if (!current.trimmed().isEmpty())
        out.append(current.simplified());
    return out;
}

// A reference parameter: a `&` outside brackets, before any default value.
bool isReference(const QString &parameter)
{
    // "const QString &name" is a reference, and so is an rvalue reference, by its first &. In
    // "std::function<void(const QString &)> f" the & is at depth 2 and does not count; in "int
    // flags = a & b" the = ends the search first.
    int depth = 0;
    for (const QChar c : parameter) {
        if (QStringLiteral("<([{").contains(c))
            ++depth;
        else if (QStringLiteral(">)]}").contains(c))
            --depth;
        else if (c == QLatin1Char('=') && depth == 0)
            return false;
        else if (c == QLatin1Char('&') && depth == 0)
            return true;
    }
    return false;
}

// `text` begins at the opening bracket of the parameters, so a search in it covers them as well as
// the body.
struct Coroutine {
    QString name;
    int line = 0;
    QString parameters; // between the brackets
    QString text;       // parameters and body
};

// Functions and lambdas that give a QCoro::Task and suspend.
QList<Coroutine> coroutines(const Source &source)
{
    // Two passes share `add`: one finds functions by the return type in front of the name, the
    // other finds lambdas by the return type behind the arrow.
    static const QRegularExpression task(QStringLiteral(R"(QCoro::Task\s*<)"));
    static const QRegularExpression named(QStringLiteral(R"(^\s*([A-Za-z_][\w:~]*)\s*\()"));
    static const QRegularExpression lambdaHead(QStringLiteral(R"(\]\s*\()"));
    // A function that merely hands on a task made elsewhere contains none of these words. It runs
    // to its end within the call, so the coroutine rules leave it alone.
    static const QRegularExpression suspends(QStringLiteral(R"(\bco_(await|return|yield)\b)"));
    const QString &text = source.text;
    QList<Coroutine> out;
    // `at` gives the reported line, `paramsOpen` the bracket of the parameters, and `bodyFrom` the
    // earliest place to look for the body. For a lambda that is behind its return type; for a
    // function the end of the parameters comes later and wins.
    auto add = [&](qsizetype at, const QString &name, qsizetype paramsOpen, qsizetype bodyFrom) {
        const qsizetype paramsEnd = pastClosing(text, paramsOpen);
        const qsizetype open = text.indexOf(QLatin1Char('{'), std::max(paramsEnd, bodyFrom));
        // A semicolon before the first brace means there is no body here, and the brace belongs to
        // later code.
        const qsizetype stop = text.indexOf(QLatin1Char(';'), paramsEnd);
        if (open < 0 || (stop >= 0 && stop < open))
            return; // a declaration
        const qsizetype bodyEnd = pastClosing(text, open);
        if (!suspends.match(text.mid(open, bodyEnd - open)).hasMatch())
            return;
        // The length drops both brackets: for "(int a)" the open index is 0 and the end 7, so 5
        // characters remain, "int a".
        out.append({name, lineAt(text, at), text.mid(paramsOpen + 1, paramsEnd - paramsOpen - 2),
                    text.mid(paramsOpen, bodyEnd - paramsOpen)});
    };
    for (auto it = task.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        // The match ends with the <, so one back from its end is the bracket to close; nested
        // template arguments are passed over with it.
        const qsizetype afterType = pastClosing(text, m.capturedEnd() - 1);
        // The name and its bracket must follow the type directly, within 300 characters. A
        // variable of the type, followed by = or ;, is thereby no function, and a lambda's return
        // type, followed by a brace, is left to the second pass. Offsets found in the cut need
        // `afterType` added to fit the whole text.
        const auto name = named.match(text.mid(afterType, 300));
        if (name.hasMatch())
            add(m.capturedStart(), name.captured(1), afterType + name.capturedEnd() - 1, afterType);
    }
    // Lambdas: "[...](...) ... -> QCoro::Task<...> {".
    for (auto it = lambdaHead.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const qsizetype paramsOpen = m.capturedEnd() - 1;
        const qsizetype paramsEnd = pastClosing(text, paramsOpen);
        // The arrow may not lie behind a brace or a semicolon, so it belongs to this parameter
        // list. Words such as mutable may stand between.
        static const QRegularExpression arrow(QStringLiteral(R"(^[^{;]*->\s*QCoro::Task\s*<)"));
        const auto returns = arrow.match(text.mid(paramsEnd, 300));
        if (returns.hasMatch())
            add(m.capturedStart(), QStringLiteral("lambda"), paramsOpen,
                pastClosing(text, paramsEnd + returns.capturedEnd() - 1));
    }
    return out;
}

// Coroutines with a reference parameter: a temporary the caller passed, or an
// object it owns, may be gone by the time the coroutine resumes. A service a
// coroutine borrows comes as a pointer, in plain sight.
QStringList coroutinesTakingReferences(const Source &source)
{
    QStringList wrong;
    for (const Coroutine &c : coroutines(source)) {
        for (const QString &p : parameters(c.parameters)) {
            if (isReference(p))
                wrong << QStringLiteral("src/%1:%2: the coroutine %3 takes \"%4\" by reference; take it by value "
                                        "(a borrowed service as a pointer)")
                             .arg(source.file)
                             .arg(c.line)
                             .arg(c.name, p);
        }
    }
    return wrong;
}

// Coroutines that guard their owner another way than with a LifeGuard taken
// from its Lifetime (common/lifetime.h): a QPointer to it, a weak pointer, a
// pointer handed in as "self".
QStringList ownerGuardsOtherThanLifetime(const Source &source)
{
    // Matches a QPointer initialised from `this` or from some x.get(), a weak_from_this, a
    // weak_ptr, and a QPointer named self. A QPointer to some other object passes.
    static const QRegularExpression other(QStringLiteral(
        R"(\bQPointer\s*(<[^<>]*>)?\s*\w*\s*[({=]\s*(this\b|\w+\.get\s*\(\s*\))|\bweak_from_this\b|\bweak_ptr\s*<|)"
        R"(\bQPointer\s*<[^<>]*>\s*self\b)"));
    QStringList wrong;
    // A coroutine lambda inside a coroutine is part of both texts, so a match in it is reported
    // for each of the two.
    for (const Coroutine &c : coroutines(source)) {
        for (auto it = other.globalMatch(c.text); it.hasNext();) {
            const auto m = it.next();
            wrong << QStringLiteral("src/%1:%2: the coroutine %3 guards its owner with \"%4\"; take a LifeGuard")
                         .arg(source.file)
                         .arg(c.line + lineAt(c.text, m.capturedStart()) - 1)
                         .arg(c.name, m.captured(0));
        }
    }
    return wrong;
}

// Throw sites whose type is not one of ours derived from marigold::Error.
QStringList foreignThrows(const QList<Source> &all)
{
    // Works in three steps: collect the bases of each class in all sources, grow the set of error
    // types from Error downwards, then report throws of a type outside that set.
    static const QRegularExpression declaration(
        QStringLiteral(R"(\b(?:class|struct)\s+(\w+)(?:\s+final)?\s*:\s*([^{;]+)\{)"));
    // Takes a capitalised type name followed by its arguments. A bare rethrow names no type and is
    // not matched.
    static const QRegularExpression thrown(QStringLiteral(R"(\bthrow\s+([A-Z]\w*)\s*[({])"));
    QHash<QString, QStringList> bases;
    for (const Source &s : all) {
        for (auto it = declaration.globalMatch(s.text); it.hasNext();) {
            const auto m = it.next();
            QString list = m.captured(2);
            // Template arguments go first, as a comma inside them would split one base into two.
            list.remove(QRegularExpression(QStringLiteral(R"(<[^<>]*>)")));
            for (QString base : list.split(QLatin1Char(','))) {
                // "public marigold::Error" ends as "Error". Names are compared without their
                // namespace, here and at the throw.
                base.remove(QRegularExpression(QStringLiteral(R"(\b(public|protected|private|virtual)\b)")));
                bases[m.captured(1)].append(base.trimmed().section(QStringLiteral("::"), -1));
            }
        }
    }
    QSet<QString> errors{QStringLiteral("Error")};
    // The hash has no useful order, so a type may be visited before its base. With B from Error
    // and C from B, C visited first: the first pass adds B, the second C, and the third adds
    // nothing and ends the loop.
    for (bool grew = true; grew;) {
        grew = false;
        for (auto it = bases.cbegin(); it != bases.cend(); ++it) {
            if (!errors.contains(it.key()) &&
                std::any_of(it->begin(), it->end(), [&](const QString &b) { return errors.contains(b); })) {
                errors.insert(it.key());
                grew = true;
            }
        }
    }
    QStringList wrong;
    for (const Source &s : all) {
        for (auto it = thrown.globalMatch(s.text); it.hasNext();) {
            const auto m = it.next();
            if (!errors.contains(m.captured(1)))
                wrong << QStringLiteral("src/%1:%2: %3 is thrown but is not derived from marigold::Error")
                             .arg(s.file)
                             .arg(lineAt(s.text, m.capturedStart()))
                             .arg(m.captured(1));
        }
    }
    return wrong;
}

TEST(OneWay, SourcesUseTheSharedHelpers)
{
    const QList<Source> all = sources();
    // With a wrong folder there would be no lines to check and the test would pass; the minimum
    // count rules that out.
    ASSERT_GT(all.size(), 50) << sourceFolder().toStdString();
    QStringList wrong;
    for (const Source &s : all) {
        // Blanking kept the newlines, so index i is line i + 1 of the file on disk.
        const QStringList lines = s.text.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            for (const Rule &rule : lineRules()) {
                if (!isHome(s.file, rule.home) && rule.pattern.match(lines[i]).hasMatch())
                    wrong << QStringLiteral("src/%1:%2: %3").arg(s.file).arg(i + 1).arg(QString::fromLatin1(rule.what));
            }
        }
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString();
}

TEST(OneWay, ThrownTypesDeriveFromTheErrorBase)
{
    // Needs the whole tree at once, because a type and its base may be declared in different
    // files.
    const QStringList wrong = foreignThrows(sources());
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString();
}

TEST(OneWay, CoroutinesTakeTheirParametersByValue)
{
    QStringList wrong;
    // Each source stands alone here: a coroutine is judged by its own parameters.
    for (const Source &s : sources())
        wrong += coroutinesTakingReferences(s);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString();
}

TEST(OneWay, CoroutinesGuardTheirOwnerWithALifetime)
{
    QStringList wrong;
    for (const Source &s : sources())
        wrong += ownerGuardsOtherThanLifetime(s);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString();
}

} // namespace
