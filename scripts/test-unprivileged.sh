#!/usr/bin/env bash
# Runs the test programs whose cases only fail without root rights (unreadable
# files, read-only folders, folders that cannot be searched) once more as the
# user nobody, in a scratch folder that user can write. As root those cases pass
# whatever the code does. Usage: test-unprivileged.sh BUILD_DIR
set -euo pipefail
build="$1"
PROGRAMS=(tst_textfile tst_loopresults tst_resultdialog)
[ "$(id -u)" -eq 0 ] || { echo "Not root: the suite already ran unprivileged."; exit 0; }
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
chmod 1777 "$scratch"
as_nobody() {
  (cd "$scratch" && setpriv --reuid=nobody --regid=nogroup --clear-groups \
     env TMPDIR="$scratch" HOME="$scratch" QT_QPA_PLATFORM=offscreen \
     ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$build/../tests/lsan.supp" "$@")
}
if ! as_nobody test -x "$build/bin/${PROGRAMS[0]}"; then
  # The checkout lies where nobody cannot reach it (e.g. under /root): the
  # programs' own unprivileged runner still forks these cases as nobody.
  echo "Unprivileged pass skipped: nobody cannot reach $build"
  exit 0
fi
failed=0
for t in "${PROGRAMS[@]}"; do
  echo "== $t as nobody"
  as_nobody "$build/bin/$t" -silent || failed=1
done
exit $failed
