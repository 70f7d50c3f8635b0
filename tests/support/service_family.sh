# Sourced by the shell tests and benchmarks: a one-computer family that trawlix can serve.
#   make_service_family ROOT OLM_COMMAND...
# makes the folders under the family root ROOT and writes the settings (temporary folder,
# STATUS with local ID 10.0.0.1 and pulse 1000, data variables, the service's interface
# file) with the olm command given, which must run on that root.
make_service_family() {
  local root=$1
  shift
  mkdir -p "$root/drive_c/Temp" "$root/drive_c/OLM/trawlix"
  "$@" batch <<'EOS' >/dev/null
set C:\FileLoc 'Temporary path' C:\Temp
set C:\FileLoc STATUS C:\OLM\STATUS
set C:\FileLoc 'OLMC Data variables' C:\OLM\DataVars
set C:\FileLoc 'Trawlix interface' C:\OLM\trawlix\Trawlix.interface.POF
set C:\OLM\STATUS 'Local ID' 10.0.0.1
set C:\OLM\STATUS Pulse 1000
EOS
}
