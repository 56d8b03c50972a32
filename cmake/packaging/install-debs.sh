# Sourced by the checks of a package that goes beside the tool's (cmake/check-python-deb.sh,
# cmake/check-gegl-deb.sh). og_find_debs LABEL BUILD PATTERN LIBRARY finds the tool's .deb and
# the one PATTERN names in BUILD, checks that the add-on depends on the tool's package of its
# version and on LIBRARY, and the tool's not on LIBRARY, sets `tool_deb`, `addon_deb`, `version`
# and `depends` (the add-on's), and defines `fail`. og_install_debs LABEL DEB... installs the packages with dpkg -i as
# root where none of them nor any of their files is here, else unpacks them into a scratch
# root; either way it sets `work` (a scratch folder), `prefix` (where /usr went), `installed`
# (non-empty after dpkg -i) and `files` (every file the packages hold), and removes what it put
# there when the script exits. og_remove_debs LABEL purges what it installed and checks that
# nothing of it is left.
og_find_debs() {
  og_label=$1
  fail() { echo "$og_label: $*" >&2; exit 1; }
  tool_deb=$(ls "$2"/lithara-outer-glow_*.deb)
  addon_deb=$(ls "$2"/$3)
  [[ -f $tool_deb && -f $addon_deb ]] || fail "expected both packages in $2"
  local tool_name
  tool_name=$(dpkg-deb -f "$tool_deb" Package)
  version=$(dpkg-deb -f "$addon_deb" Version)
  depends=$(dpkg-deb -f "$addon_deb" Depends)
  echo "$og_label: $(basename "$addon_deb"): Depends: $depends"
  [[ ", $depends," == *", $tool_name (= $version),"* ]] || fail "Depends lacks $tool_name (= $version)"
  [[ ", $depends," == *", $4"[\ ,]* ]] || fail "Depends lacks $4"
  [[ $(dpkg-deb -f "$tool_deb" Depends) != *"$4"* ]] || fail "the tool's package depends on $4"
}

og_install_debs() {
  local label=$1 deb name occupied="" unused=yes file
  shift
  og_debs=("$@")
  og_deb_names=()
  for deb in "${og_debs[@]}"; do
    name=$(dpkg-deb -f "$deb" Package)
    og_deb_names+=("$name")
    dpkg -s "$name" >/dev/null 2>&1 && unused=""
  done
  work=$(mktemp -d)
  installed=""
  trap 'if [[ -n $installed ]]; then dpkg --purge "${og_deb_names[@]}" >/dev/null || true; fi; rm -rf "$work"' EXIT
  mapfile -t files < <(for deb in "${og_debs[@]}"; do dpkg-deb --fsys-tarfile "$deb" | tar -t; done |
    sed -n 's|^\./|/|; /[^/]$/p')
  for file in "${files[@]}"; do [[ -e $file ]] && occupied+=" $file"; done
  if ((EUID == 0)) && [[ -n $unused && -z $occupied ]]; then
    dpkg -i "${og_debs[@]}" >/dev/null
    installed=yes
    prefix=/usr
    echo "$label: installed both with dpkg -i"
  else
    for deb in "${og_debs[@]}"; do dpkg-deb -x "$deb" "$work/root"; done
    prefix=$work/root/usr
    echo "$label: unpacked both into a scratch root"
  fi
}

og_remove_debs() {
  local file
  [[ -n $installed ]] || return 0
  installed=""
  dpkg --purge "${og_deb_names[@]}" >/dev/null
  for file in "${files[@]}"; do
    [[ ! -e $file ]] || { echo "$1: $file is left after dpkg --purge" >&2; exit 1; }
  done
  echo "$1: removed with dpkg --purge, nothing left"
}
