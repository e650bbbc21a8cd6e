// Answers of the DNS-over-HTTPS resolver (its JSON form), read for the
// addresses that the account service's endpoint probe connects to.
#include "fuzz_target.h"

#include "account/mari_api_endpoint_resolver.h"

#include <QStringDecoder>

using namespace marigold;

MARIGOLD_FUZZ_TARGET(doh_reply)
{
    // The probe drops a body that is not UTF-8; the reader still meets the
    // decoder's replacement characters here.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(QByteArrayView(data, qsizetype(size)));
    const QList<QHostAddress> addresses = parseMariDohResponse(text);
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        const QHostAddress &address = addresses[i];
        fuzz::check(address.protocol() == QAbstractSocket::IPv4Protocol
                        || address.protocol() == QAbstractSocket::IPv6Protocol,
                    "only IPv4 and IPv6 addresses");
        fuzz::check(addresses.indexOf(address) == i, "each address once");
    }
    fuzz::check(parseMariDohResponse(text) == addresses, "one answer reads the same every time");
    return 0;
}
