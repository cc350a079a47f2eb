// The certificates of the test service, made once per test process with OpenSSL: a test CA that
// the client under test is told to trust, leaves it signed for 127.0.0.1 and localhost (valid,
// expired, for another host name), and a leaf of a second CA that nobody trusts. Nothing is
// kept on disk beyond the CA's PEM file, which lives in the process's temporary folder.
#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace testservice {

struct Leaf {
  QSslCertificate certificate;
  QSslKey key;
  QList<QSslCertificate> chain;  // the leaf and its issuer, as the server sends them
};

struct Certificates {
  QSslCertificate ca;        // the one the client trusts
  QString caFile;            // ca as PEM, for VQX_API_CA_FILE
  Leaf valid;                // 127.0.0.1 and localhost, valid for a day around now
  Leaf expired;              // the same names, ended yesterday
  Leaf wrongHost;            // only "wrong.invalid"
  Leaf untrusted;            // 127.0.0.1, signed by a CA the client does not know

  // Made on first use; the same for the whole process.
  static const Certificates& shared();
};

}  // namespace testservice
