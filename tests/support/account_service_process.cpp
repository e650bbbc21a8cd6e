#include "support/account_service_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QSaveFile>
#include <QUrl>

#include <csignal>
#include <sys/prctl.h>

namespace marigold::test {

AccountServiceProcess::AccountServiceProcess()
{
    _stateDir = QDir(_dir.path()).filePath(QStringLiteral("state"));
    clearFaults();
}

AccountServiceProcess::~AccountServiceProcess()
{
    if (_process.state() != QProcess::NotRunning && terminate() < 0) {
        _process.kill();
        _process.waitForFinished(2000);
    }
}

bool AccountServiceProcess::start(const QStringList &arguments)
{
    QStringList args = arguments;
    if (!args.contains(QStringLiteral("--state-dir")))
        args << QStringLiteral("--state-dir") << _stateDir;
    else
        _stateDir = args.at(args.indexOf(QStringLiteral("--state-dir")) + 1);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ACCOUNT_SERVICE_FAULTS"), QDir(_dir.path()).filePath(QStringLiteral("faults.json")));
    _process.setProcessEnvironment(env);
    // A test binary that dies leaves no service behind.
    _process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    _process.setStandardErrorFile(QDir(_dir.path()).filePath(QStringLiteral("stderr.txt")), QIODevice::Append);
    _process.start(QStringLiteral(MARIGOLD_BIN_DIR "/account_service"), args);
    _stdout.clear();
    _ready = Json();
    QElapsedTimer clock;
    clock.start();
    while (!_stdout.contains('\n') && clock.elapsed() < 20000) {
        if (!_process.waitForReadyRead(200) && _process.state() == QProcess::NotRunning)
            break;
        _stdout += _process.readAllStandardOutput();
    }
    _stdout += _process.readAllStandardOutput();
    if (!_stdout.contains('\n'))
        return false;
    _ready = Json::parse(_stdout.left(_stdout.indexOf('\n')).toStdString(), nullptr, false);
    return _ready.is_object();
}

int AccountServiceProcess::terminate()
{
    if (_process.state() == QProcess::NotRunning)
        return _process.exitCode();
    _process.terminate();
    if (!_process.waitForFinished(10000))
        return -1;
    return _process.exitStatus() == QProcess::NormalExit ? _process.exitCode() : -1;
}

QString AccountServiceProcess::value(const char *key) const
{
    return _ready.is_object() && _ready.contains(key) ? QString::fromStdString(_ready[key].get<std::string>()) : QString();
}

quint16 AccountServiceProcess::port() const
{
    return quint16(QUrl(url()).port());
}

QString AccountServiceProcess::endpointsFile() const
{
    return QDir(_stateDir).filePath(QStringLiteral("endpoints.json"));
}

AccountServiceProcess::Json AccountServiceProcess::endpoints() const
{
    QFile file(endpointsFile());
    if (!file.open(QIODevice::ReadOnly))
        return Json();
    return Json::parse(file.readAll().toStdString(), nullptr, false);
}

void AccountServiceProcess::setFaults(const Json &routes)
{
    // Written whole in one step: the service reads the file for every request.
    QSaveFile file(QDir(_dir.path()).filePath(QStringLiteral("faults.json")));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QByteArray::fromStdString(Json{{"routes", routes}}.dump()));
        file.commit();
    }
}

QByteArray AccountServiceProcess::errorOutput() const
{
    QFile file(QDir(_dir.path()).filePath(QStringLiteral("stderr.txt")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace marigold::test
