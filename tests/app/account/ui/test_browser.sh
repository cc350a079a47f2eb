#!/usr/bin/env bash
# The test's web browser ($BROWSER): loads the address it is given as a browser would, following
# every redirect (the provider's page, the application's loopback callback, the site's end
# page), trusting the test service's CA; notes each address it reached in $KV_BROWSER_LOG.
set -u
curl -sS -L --max-redirs 5 --cacert "$KV_BROWSER_CA" -o /dev/null \
  -w '%{url_effective} %{http_code}\n' "$1" >>"$KV_BROWSER_LOG" 2>>"$KV_BROWSER_LOG.err"
