/*
 * Holds the table of harnesses by name, the shared application object and the abort for failed
 * checks.
 */
#include "fuzz_target.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace marigold::fuzz {

std::map<std::string, Target> &targets()
{
    // Built on first call, so registrations during other files' static initialization find it
    // ready.
    static std::map<std::string, Target> all;
    return all;
}

bool registerTarget(const char *name, Target target)
{
    targets()[name] = target;
    return true;
}

void ensureApp()
{
    if (QCoreApplication::instance())
        return;
    // Qt keeps references to argc and argv, so they must outlive the application.
    static int argc = 1;
    static char name[] = "marigold-fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    (void)app;
}

void fail(std::string_view what)
{
    std::fprintf(stderr, "fuzz check failed: %.*s\n", int(what.size()), what.data());
    std::abort();
}

} // namespace marigold::fuzz
