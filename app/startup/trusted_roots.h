// Six public root certificates that the service's and the games' TLS peers chain up to, added
// at start to the process's default TLS trust store so that an older or trimmed system store
// still trusts them. Their PEM texts are taken from the system's Mozilla bundle when the
// application is built.
#pragma once

#include <QList>
#include <QByteArray>

// USERTrust ECC and RSA Certification Authority, ISRG Root X1 and X2, Sectigo Public Server
// Authentication Root E46 and R46, in that order.
QList<QByteArray> trustedRootCertificatePems();
// Adds each to the default TLS configuration's CA certificates; one that does not read (or is
// there already) is left out, the others are still added.
void addTrustedRootCertificates();
