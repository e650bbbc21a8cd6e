// The folders of src/ include one way: each folder only from folders of a lower
// rank (or itself), so a wrong arrow fails here instead of growing quietly.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

const QHash<QString, int> &ranks()
{
    static const QHash<QString, int> table{
        {"common", 0},  {"models", 1},    {"l10n", 1},      {"platform", 2}, {"database", 2}, {"net", 2},
        {"state", 2},   {"storage", 3},   {"core", 3},      {"providers", 3}, {"account", 4}, {"actions", 4},
        {"managers", 5}, {"widgets", 5},  {"views", 6},     {"app", 7},
    };
    return table;
}

// The UI kit stands on the pure layers and the cells only, never on the core
// link, the storage or the actions.
bool allowed(const QString &from, const QString &to)
{
    if (from == to)
        return true;
    if (from == QLatin1String("widgets"))
        return QSet<QString>{"common", "models", "l10n", "state"}.contains(to);
    return ranks().value(to) < ranks().value(from);
}

// Folders below the UI: no Qt Widgets header may reach them.
bool belowTheUi(const QString &folder)
{
    return ranks().value(folder) <= 4 && folder != QLatin1String("platform");
}

QString sourceRoot()
{
    const QByteArray overridden = qgetenv("MARIGOLD_LAYOUT_ROOT");
    if (!overridden.isEmpty())
        return QString::fromLocal8Bit(overridden);
    return QDir(QStringLiteral(MARIGOLD_TEST_DATA_DIR)).absoluteFilePath(QStringLiteral("../src"));
}

struct Include {
    QString file; // relative to src/
    int line = 0;
    QString target;
    bool quoted = false;
};

QList<Include> includesUnder(const QString &root)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])"));
    QList<Include> out;
    QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString relative = QDir(root).relativeFilePath(path);
        int number = 0;
        while (!file.atEnd()) {
            ++number;
            const auto match = pattern.match(QString::fromUtf8(file.readLine()));
            if (match.hasMatch())
                out.append({relative, number, match.captured(2), match.captured(1) == QLatin1String("\"")});
        }
    }
    return out;
}

QString folderOf(const QString &relativePath)
{
    const qsizetype slash = relativePath.indexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : relativePath.left(slash);
}

TEST(Layout, FoldersIncludeOnlyLowerRanks)
{
    const QString root = sourceRoot();
    ASSERT_TRUE(QFileInfo(root).isDir()) << root.toStdString();
    const QString widgetsHeaders =
        QDir(QLibraryInfo::path(QLibraryInfo::HeadersPath)).filePath(QStringLiteral("QtWidgets"));
    ASSERT_TRUE(QFileInfo(widgetsHeaders).isDir());

    const QList<Include> includes = includesUnder(root);
    ASSERT_FALSE(includes.isEmpty());
    QStringList wrong;
    for (const Include &inc : includes) {
        const QString from = folderOf(inc.file);
        if (from.isEmpty())
            continue;
        const QString where = QStringLiteral("src/%1:%2: ").arg(inc.file).arg(inc.line);
        if (!ranks().contains(from)) {
            wrong.append(where + QStringLiteral("folder \"%1\" has no place in the layout").arg(from));
            continue;
        }
        if (inc.quoted) {
            const QString to = folderOf(inc.target);
            if (ranks().contains(to) && !allowed(from, to))
                wrong.append(where + QStringLiteral("%1 (rank %2) includes %3 (rank %4)")
                                         .arg(from)
                                         .arg(ranks().value(from))
                                         .arg(inc.target)
                                         .arg(ranks().value(to)));
        } else if (belowTheUi(from) && (inc.target.startsWith(QLatin1String("QtWidgets")) ||
                                        QFileInfo::exists(QDir(widgetsHeaders).filePath(inc.target)))) {
            wrong.append(where + QStringLiteral("%1 is below the UI but includes <%2>").arg(from, inc.target));
        }
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString();
}

} // namespace
