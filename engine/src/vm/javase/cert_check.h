// Certificate checks behind vqx/vm/Tls: whether a server's chain leads to a trust anchor for
// TLS server authentication, whether a certificate names a host, and whether bytes are a
// usable certificate. The TLS handshake judges nothing; the class library's trust manager and
// host-name verifier decide through these before any data is exchanged. Certificates are DER
// byte strings; a chain is end-entity first, then intermediates in any order. A trust anchor
// is a root's subject, key and name constraints: its own validity period and signature are
// not judged. Paths are checked at the current system time, without revocation data, with at
// most six intermediates and keys and signatures of at least 112-bit strength. Every function
// leaves OpenSSL's per-thread error queue empty.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

using Bytes = std::vector<uint8_t>;

// Number of built-in web trust anchors.
size_t builtin_anchor_count();

// None when the chain is trusted; else why not: "empty certificate chain", "bad certificate: "
// or "bad trust anchor: " and the parser's text, or the verifier's text. Without roots the
// built-in anchors serve; roots given but empty trust nothing.
std::optional<std::string> verify_chain(std::span<const Bytes> chain, const std::vector<Bytes>* roots);

// Whether the end-entity certificate is valid for the host: a DNS name (subject alternative
// names only, a wildcard only as a whole leftmost label) or an IPv4/IPv6 address. A host that
// is neither, or bytes that are no certificate, give false.
bool verify_host_name(std::span<const uint8_t> cert, std::string_view host);

// None when the bytes are one certificate that serves as a trust anchor, else the parser's text.
std::optional<std::string> check_certificate(std::span<const uint8_t> cert);

// Whether the text is a server name a TLS client can ask for: a DNS name or an IP address.
bool is_valid_server_name(std::string_view host);
// Whether the text is an IPv4 or IPv6 address literal (no brackets).
bool is_ip_literal(std::string_view host);

}  // namespace kv
