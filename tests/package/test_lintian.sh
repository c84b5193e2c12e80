#!/usr/bin/env bash
# The Debian package as cpack builds it from a release build passes lintian with no error and
# no warning.
#   test_lintian.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
command -v lintian >/dev/null || { echo "FAIL: lintian is not installed (scripts/deps.sh test)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake -S "$source_dir" -B "$work/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/build" -j"$(nproc)" --target penwick compressed_docs >/dev/null
(cd "$work/build" && cpack -B "$work/out" >/dev/null)
deb=$(ls "$work"/out/penwick_*.deb)
# The listing is read whole first: grep -q stopping early would kill dpkg-deb with SIGPIPE.
listing=$(dpkg-deb -c "$deb")
grep -q 'usr/share/man/man1/penwick.1.gz$' <<<"$listing" || { echo "FAIL: no gzipped manual page"; exit 1; }
# The dependencies come from the libraries the binary links, not from a list kept by hand.
depends=$(dpkg-deb -f "$deb" Depends)
names=" $(sed 's/ ([^)]*)//g; s/,/ /g' <<<"$depends") "
for lib in libtinfo6 libsodium23 libstdc++6 libgcc-s1 libc6; do
  [[ "$names" == *" $lib "* ]] || { echo "FAIL: the package does not depend on $lib: $depends"; exit 1; }
done
# lintian says where it stands on running as root; only its tags count.
tags=$(lintian --fail-on error,warning "$deb" 2>/dev/null) || { echo "FAIL: lintian:"; echo "$tags"; exit 1; }
echo "lintian: ok ${tags:+($tags)}"
