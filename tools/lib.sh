# Shared by the tools: the packages the build needs, installed when missing.
VEXA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

VEXA_BUILD_PACKAGES=(cmake ninja-build g++ mold pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-svg-dev
  libsqlite3-dev libosmesa6-dev libglu1-mesa-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation2 fonts-dejavu-core poppler-utils
  python3-scipy python3-numpy)

# vexa_ensure_packages pkg...: apt-get install what is not installed yet.
vexa_ensure_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# vexa_build <dir> <cmake args...>: configure (once) and build.
vexa_build() {
  local dir=$1; shift
  cmake -S "$VEXA_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir"
}

# vexa_install_configuration <bin folder>: installs the default
# configuration (data/Vexa.reg) into the registry that the program uses
# (VEXA_REGISTRY_DIR) where a part of it is missing. The configuration is
# there when both of its parts are: the operator's key, below which the
# program writes nothing while it is missing, and the instrument's port in
# the hardware key, which only the installation writes (the program and
# tools/emulator create keys of their own below the program's). A hive that
# the program set aside as damaged was replaced by an empty one, where the
# program then wrote its own defaults: that hive gets the whole default
# configuration back, over those defaults. A hive that was not damaged gets
# only the missing keys and values; whatever the operator set there stays.
# Returns 0 when the program can start: installed, nothing missing, or a
# damaged hive, which the program names, keeps aside and replaces by an
# empty one (the next call then fills it). Returns 1 with the reason when
# the registry cannot be used at all (a folder that cannot be written).
vexa_install_configuration() {
  local bin=$1 key='\Software\Qorv\Vexa\6.10' user=0 hardware=0 status=0 error replaced=
  # vexareg exits 1 for missing (or not replaced), 2 when the registry
  # cannot be used, 3 when a hive's database is damaged.
  error=$("$bin/vexareg" has-key HKEY_CURRENT_USER "$key" 2>&1) || user=$?
  [ "$user" -ge 2 ] ||
    error=$("$bin/vexareg" has-value HKEY_LOCAL_MACHINE "$key\Vorb\6.00" CommPortName 2>&1) || hardware=$?
  if [ "$user" -lt 2 ] && [ "$hardware" -lt 2 ]; then
    replaced=$("$bin/vexareg" replaced-damaged 2>&1) || status=$?
    if [ "$status" -ge 2 ]; then
      error=$replaced
      hardware=$status
    fi
    [ "$status" -eq 0 ] || replaced=
  fi
  if [ "$user" -eq 3 ] || [ "$hardware" -eq 3 ]; then
    echo "$error"
    echo "The registry has a damaged file: Vexa keeps it aside and starts on a fresh registry;"
    echo "run tools/run again then to install the default configuration"
  elif [ "$user" -ge 2 ] || [ "$hardware" -ge 2 ]; then
    echo "$error"
    echo "The registry cannot be used (see above): Vexa cannot start on it. Check that its folder"
    echo "is writable (it is VEXA_REGISTRY_DIR when set, else ~/.config/Qorv/Vexa), then run tools/run again"
    return 1
  elif [ -n "$replaced" ]; then
    echo "Installing the default configuration from data/Vexa.reg into ${replaced//$'\n'/ and }, which replaced a"
    echo "damaged file, over the program's own defaults; the other settings stay as they are"
    "$bin/vexareg" install "$VEXA_ROOT/data/Vexa.reg" || return 1
  elif [ "$user" -ne 0 ] || [ "$hardware" -ne 0 ]; then
    echo "Installing the missing parts of the default configuration from data/Vexa.reg"
    "$bin/vexareg" install "$VEXA_ROOT/data/Vexa.reg" || return 1
  fi
  return 0
}
