// Six public root certificates that the service's and the games' TLS peers chain up to, added
// to the process's default TLS trust store where the system's store lacks them, so that an
// older or trimmed system store still trusts them. Their PEM texts are taken from the system's
// Mozilla bundle when the application is built.
//
// Qt finds the system's roots on demand (by subject-name hash in the system's certificate
// folder) only while the CA list of a configuration was never set: a list set on it is all it
// trusts. So the default configuration is left as it is when the system's folder holds all six;
// else its list is set to the system's roots and the missing ones. That is done off the UI
// thread before the first TLS connection (base/tls_trust.h).
#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

// USERTrust ECC and RSA Certification Authority, ISRG Root X1 and X2, Sectigo Public Server
// Authentication Root E46 and R46, in that order.
QList<QByteArray> trustedRootCertificatePems();
// Their subject-name hashes, in the same order (empty ones when the build had no openssl).
QStringList trustedRootSubjectHashes();
// Those of the six that a configuration with the CA list `present` does not trust: not in the
// list, and, while the list is empty (the system's roots found on demand), not under their
// subject-name hash ("<hash>.<n>") in `systemFolder` either.
QList<QSslCertificate> missingTrustedRoots(const QList<QSslCertificate>& present, const QString& systemFolder);
// Completes the default configuration as above (/etc/ssl/certs is the system's folder, the
// first that Qt looks in); the work of the TLS trust completion.
void addTrustedRootCertificates();
// Has addTrustedRootCertificates run on a pool thread before the first TLS connection.
void installTrustedRoots();
