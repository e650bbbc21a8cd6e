// The folders of src/ include one way: each folder only from folders of a lower
// rank (or itself), so a wrong arrow fails here instead of growing quietly. The
// programs beside src/ (host/, gallery/) have their own reach. Every include is
// resolved the way the compiler finds it, whatever its form: quoted or in angle
// brackets, through "../" or from the including file's own folder.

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

#include <optional>

namespace {

const QHash<QString, int> &ranks()
{
    static const QHash<QString, int> table{
        {"common", 0},   {"models", 1},  {"l10n", 1},      {"platform", 2}, {"database", 2}, {"net", 2},
        {"state", 2},    {"storage", 3}, {"core", 3},      {"providers", 3}, {"account", 3}, {"actions", 4},
        {"managers", 5}, {"widgets", 5}, {"views", 6},     {"app", 7},
    };
    return table;
}

// Where a source lives, as far as the layout is concerned: a folder of src/
// (by its first component), a file at the root of src/, one of the programs
// beside src/, or somewhere else.
struct Place {
    enum Kind { srcFolder, srcRoot, host, gallery, elsewhere } kind = elsewhere;
    QString folder; // for `folder`

    [[nodiscard]] QString name() const
    {
        switch (kind) {
        case Place::srcFolder:
            return folder;
        case srcRoot:
            return QStringLiteral("the root of src/");
        case host:
            return QStringLiteral("host");
        case gallery:
            return QStringLiteral("gallery");
        case elsewhere:
            break;
        }
        return QStringLiteral("outside src/");
    }
};

// The highest rank a place may include; the UI kit's own set is narrower.
int reachOf(const Place &from)
{
    switch (from.kind) {
    case Place::srcFolder:
        return ranks().value(from.folder) - 1;
    case Place::host:
        return ranks().value(QStringLiteral("app"));   // the application and everything below it
    case Place::gallery:
        return ranks().value(QStringLiteral("views")); // the kit, the screens and what they stand on
    case Place::srcRoot:
    case Place::elsewhere:
        break;
    }
    return -1;
}

// The UI kit stands on the pure layers and the cells only, never on the core
// link, the storage or the actions.
bool allowed(const Place &from, const Place &to)
{
    if (to.kind != Place::srcFolder)
        return from.kind == to.kind && to.kind != Place::srcRoot; // a program's own files
    if (from.kind == Place::srcFolder && from.folder == to.folder)
        return true;
    if (from.kind == Place::srcFolder && from.folder == QLatin1String("widgets"))
        return QSet<QString>{"common", "models", "l10n", "state"}.contains(to.folder);
    return ranks().value(to.folder) <= reachOf(from);
}

// Folders below the UI: no Qt Widgets header may reach them.
bool belowTheUi(const Place &place)
{
    return place.kind == Place::srcFolder && ranks().value(place.folder) <= 4 &&
           place.folder != QLatin1String("platform");
}

// The tree under test: the repository (src/, host/, gallery/), or a copy of it.
QString treeRoot()
{
    const QByteArray overridden = qgetenv("MARIGOLD_LAYOUT_ROOT");
    if (!overridden.isEmpty())
        return QDir::cleanPath(QString::fromLocal8Bit(overridden));
    return QDir::cleanPath(QDir(QStringLiteral(MARIGOLD_TEST_DATA_DIR)).absoluteFilePath(QStringLiteral("..")));
}

class Layout {
public:
    explicit Layout(QString root) : _root(std::move(root)) {}

    [[nodiscard]] QString src() const { return _root + QStringLiteral("/src"); }

    // `path` is absolute and clean.
    [[nodiscard]] Place placeOf(const QString &path) const
    {
        const QString relative = QDir(_root).relativeFilePath(path);
        const QStringList parts = relative.split(QLatin1Char('/'));
        if (relative.startsWith(QLatin1String("../")) || parts.size() < 2)
            return {};
        if (parts[0] == QLatin1String("src"))
            return parts.size() == 2 ? Place{Place::srcRoot, {}} : Place{Place::srcFolder, parts[1]};
        if (parts[0] == QLatin1String("host"))
            return {Place::host, {}};
        if (parts[0] == QLatin1String("gallery"))
            return {Place::gallery, {}};
        return {};
    }

    // The file an include names, found as the compiler finds it: a quoted name
    // first beside the including file, then (both forms) in the include
    // folders of the including target. None for a system or generated header.
    [[nodiscard]] std::optional<QString> resolve(const QString &including, const QString &target, bool quoted) const
    {
        QStringList folders;
        if (quoted)
            folders << QFileInfo(including).absolutePath();
        const Place from = placeOf(including);
        if (from.kind == Place::host)
            folders << _root + QStringLiteral("/host");
        if (from.kind == Place::gallery)
            folders << _root + QStringLiteral("/gallery");
        folders << src();
        for (const QString &folder : std::as_const(folders)) {
            const QString candidate = QDir::cleanPath(folder + QLatin1Char('/') + target);
            if (QFileInfo(candidate).isFile())
                return candidate;
        }
        return std::nullopt;
    }

private:
    QString _root;
};

struct Include {
    QString file; // absolute
    int line = 0;
    QString target;
    bool quoted = false;
};

QList<Include> includesUnder(const QString &folder)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])"));
    QList<Include> out;
    QDirIterator it(folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QDir::cleanPath(it.next());
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        int number = 0;
        while (!file.atEnd()) {
            ++number;
            const auto match = pattern.match(QString::fromUtf8(file.readLine()));
            if (match.hasMatch())
                out.append({path, number, match.captured(2), match.captured(1) == QLatin1String("\"")});
        }
    }
    return out;
}


// Every way the layout is broken in the tree at `root`, one line each.
QStringList layoutFaults(const QString &root)
{
    const Layout layout(root);
    const QString widgetsHeaders =
        QDir(QLibraryInfo::path(QLibraryInfo::HeadersPath)).filePath(QStringLiteral("QtWidgets"));
    QStringList wrong;
    QDirIterator it(layout.src(), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QDir::cleanPath(it.next());
        const Place place = layout.placeOf(path);
        const QString where = QDir(root).relativeFilePath(path);
        if (place.kind == Place::srcRoot)
            wrong.append(where + QStringLiteral(": a file at the root of src/ has no place in the layout"));
        else if (!ranks().contains(place.folder))
            wrong.append(where + QStringLiteral(": folder \"%1\" has no place in the layout").arg(place.folder));
    }

    QList<Include> includes;
    for (const char *folder : {"src", "host", "gallery"})
        includes += includesUnder(root + QLatin1Char('/') + QLatin1String(folder));
    for (const Include &inc : std::as_const(includes)) {
        const Place from = layout.placeOf(inc.file);
        if (from.kind == Place::srcRoot || (from.kind == Place::srcFolder && !ranks().contains(from.folder)))
            continue; // reported above
        const QString where = QStringLiteral("%1:%2: ").arg(QDir(root).relativeFilePath(inc.file)).arg(inc.line);
        const std::optional<QString> found = layout.resolve(inc.file, inc.target, inc.quoted);
        if (found) {
            const Place to = layout.placeOf(*found);
            if (to.kind == Place::srcFolder && !ranks().contains(to.folder))
                continue; // reported with the folder's files
            if (!allowed(from, to))
                wrong.append(where + QStringLiteral("%1 may not include %2 (%3)")
                                         .arg(from.name(), QDir(root).relativeFilePath(*found), to.name()));
        } else if (!inc.quoted && belowTheUi(from) &&
                   (inc.target.startsWith(QLatin1String("QtWidgets")) ||
                    QFileInfo::exists(QDir(widgetsHeaders).filePath(inc.target)))) {
            wrong.append(where + QStringLiteral("%1 is below the UI but includes <%2>").arg(from.name(), inc.target));
        }
    }
    return wrong;
}

TEST(Layout, FoldersIncludeOnlyLowerRanks)
{
    const QString root = treeRoot();
    ASSERT_TRUE(QFileInfo(root + QStringLiteral("/src")).isDir()) << root.toStdString();
    ASSERT_TRUE(QFileInfo(QDir(QLibraryInfo::path(QLibraryInfo::HeadersPath)).filePath(QStringLiteral("QtWidgets")))
                    .isDir());
    ASSERT_FALSE(includesUnder(root + QStringLiteral("/host")).isEmpty());
    ASSERT_FALSE(includesUnder(root + QStringLiteral("/gallery")).isEmpty());

    const QStringList wrong = layoutFaults(root);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString();
}

} // namespace
