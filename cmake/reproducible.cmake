# Same sources, payloads and toolchain give the same patch.exe, byte for
# byte, whatever the folder, the time or the machine:
# - no time stamp in the PE header (the linker would write the link time;
#   with none, the header's checksum, which the linker computes over the
#   whole file, is the same too);
# - no source or build path in the objects (file names in assertions and
#   debug sections are written relative to the source and build folders).
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=
                    -ffile-prefix-map=${CMAKE_BINARY_DIR}/=)
add_link_options(-Wl,--no-insert-timestamp)
