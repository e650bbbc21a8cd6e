// Each concern has one way in src/: the checks below fail on a line that goes
// another way, so the pattern new code copies is the shared one.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

QString sourceFolder()
{
    return QDir(QStringLiteral(MARIGOLD_TEST_DATA_DIR)).absoluteFilePath(QStringLiteral("../src"));
}

struct Rule {
    const char *what;
    QRegularExpression pattern;
    // Files (relative to src/, or a folder ending in '/') where the way itself lives.
    QStringList home;
};

bool isHome(const QString &file, const QStringList &home)
{
    return std::any_of(home.begin(), home.end(), [&](const QString &h) {
        return h.endsWith(QLatin1Char('/')) ? file.startsWith(h) : file == h;
    });
}

TEST(OneWay, SourcesUseTheSharedHelpers)
{
    const std::vector<Rule> rules = {
        {"exceptions derive from marigold::Error (common/errors.h)",
         QRegularExpression(QStringLiteral(R"(\bstd::(runtime_error|logic_error|invalid_argument|domain_error|range_error)\b)")),
         {}},
        {"errors are told apart by catching their type", QRegularExpression(QStringLiteral(R"(\bdynamic_cast\s*<)")),
         {}},
        {"logging goes through commonPrint()",
         QRegularExpression(QStringLiteral(R"(\b(qDebug|qInfo|qWarning|qCritical|qFatal)\s*\(|std::(cout|cerr)\b)")),
         {QStringLiteral("common/common_print.cpp")}},
        {"work leaves the UI thread through runInBackground",
         QRegularExpression(QStringLiteral(R"(\bQtConcurrent::)")),
         {QStringLiteral("common/background_task.h")}},
        // Animation frame timers of the UI are the one other home.
        {"bounded waits use withTimeout on the injected scheduler",
         QRegularExpression(QStringLiteral(R"(\bQTimer\b)")),
         {QStringLiteral("common/scheduler.cpp"), QStringLiteral("widgets/"), QStringLiteral("views/"),
          QStringLiteral("app/")}},
    };
    const QString root = sourceFolder();
    ASSERT_TRUE(QDir(root).exists()) << root.toStdString();
    QStringList wrong;
    int files = 0;
    QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString file = QDir(root).relativeFilePath(path);
        QFile source(path);
        if (!source.open(QIODevice::ReadOnly))
            continue;
        ++files;
        int line = 0;
        while (!source.atEnd()) {
            ++line;
            const QString text = QString::fromUtf8(source.readLine());
            if (text.trimmed().startsWith(QLatin1String("//")))
                continue;
            for (const Rule &rule : rules) {
                if (!isHome(file, rule.home) && rule.pattern.match(text).hasMatch())
                    wrong << QStringLiteral("src/%1:%2: %3").arg(file).arg(line).arg(QString::fromLatin1(rule.what));
            }
        }
    }
    EXPECT_GT(files, 50);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString();
}

} // namespace
