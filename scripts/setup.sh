#!/usr/bin/env bash
# Installs the Debian packages that tallyimport needs to build, run and test.
# Non-interactive and idempotent: packages that are already there are skipped.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev
  # data access: the ODBC driver manager and the embedded SQLite driver
  unixodbc unixodbc-dev libsqliteodbc sqlite3
  # server databases and their ODBC drivers
  postgresql odbc-postgresql mariadb-server odbc-mariadb
  # windows
  qt6-base-dev libgl-dev xvfb xauth fonts-dejavu-core
  # the windows' font (Wine's Tahoma, metric-compatible) and the window
  # manager that frames the window's picture (scripts/window-screenshot.sh)
  # and places the push window in its test; xprop tells when it is up
  fonts-wine icewm x11-utils
  # workbooks (.xls; the ZIP parts of .xlsx and .ods and the compound file
  # of .xls), HTTP and XML reading
  libfreexl-dev libgsf-1-dev libcurl4-openssl-dev libpugixml-dev libcpp-httplib-dev
  # the parts of .xlsx and .ods parsed as they inflate; the output files
  # read back in the tests
  libxml2-dev
  # test fixtures: workbooks written by a real spreadsheet writer, and saved
  # again as .xls, .xlsx, .ods and .csv by Gnumeric's ssconvert and by
  # LibreOffice
  python3 python3-xlwt gnumeric libreoffice-calc-nogui
  # installing: the manual page read back, the Debian package's dependencies,
  # the desktop entry checked
  man-db dpkg-dev desktop-file-utils
  # the Debian package: CPack finds the binaries to strip and read with file(1)
  file
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}" >&2
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
