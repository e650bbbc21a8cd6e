#pragma once

#include "account/mari_account_api.h"
#include "net/endpoints.h"
#include "support/account_service_process.h"
#include "support/run_task.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <memory>

namespace marigold::test {

inline QCoro::Task<MariEndpoint> fixedEndpoint(MariEndpoint endpoint)
{
    co_return endpoint;
}

// The real account service over HTTPS, its CA trusted beside the system's.
class AccountServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start()) << service.errorOutput().toStdString();
        trustExtraCertificate(readEndpoints(service.endpointsFile()));
    }

    [[nodiscard]] QString port() const { return QString::number(service.port()); }
    // Only DNS over HTTPS (the service's own) knows this name.
    [[nodiscard]] QString dohOnlyBase() const { return QStringLiteral("https://account.marigold.test:") + port(); }

    std::unique_ptr<MariAccountApi> api(MariEndpoint endpoint, Scheduler *scheduler = nullptr) const
    {
        MariAccountApi::Options options;
        options.endpoint = [endpoint] { return fixedEndpoint(endpoint); };
        options.scheduler = scheduler;
        return std::make_unique<MariAccountApi>(std::move(options));
    }
    std::unique_ptr<MariAccountApi> api() const { return api(MariEndpoint{service.url(), std::nullopt}); }

    QString signIn(MariAccountApi &client) const
    {
        return runTask(client.login(service.value("email"), service.value("password")));
    }

    // What the service was asked, one line per request ("GET /path -> 200").
    [[nodiscard]] QString requestLog() const { return QString::fromUtf8(service.errorOutput()); }

    AccountServiceProcess service;
};

// A loopback port that nothing listens on.
inline quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace marigold::test
