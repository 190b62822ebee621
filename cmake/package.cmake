# Packages a user installs as usual, made by CPack from this build.
#
# Linux: a Debian package (cpack -G DEB, or scripts/package) with the plug-in
#   and the rotary effect in /usr/lib/vst, where Ardour, Qtractor and MusE
#   look by default, the LV2 bundles (organ and rotary) in /usr/lib/lv2, and the tools in
#   /usr/bin. Its files are the install component "package", left
#   out of a plain cmake --install (which installs into ~/.vst).
# Windows: a zip (cpack -G ZIP, or scripts/package --windows) holding the
#   folder zelOrgan/ with the DLL, the example setting.txt and a read-me, and
#   the folder zelRotary/ with the rotary effect's DLL.

set(CPACK_PACKAGE_NAME zel-organ)
set(CPACK_PACKAGE_VENDOR zel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "drawbar organ instrument for VST 2.4 hosts")
set(CPACK_PACKAGE_DESCRIPTION
    "A tonewheel drawbar organ as a VST 2.4 instrument plug-in, listed by hosts as zel000(gui) by zel, with its editor panel, the rotary speaker effect zel000 Rotary, and the tools zel_render (plays MIDI files through it into WAV, FLAC or Ogg Vorbis files), zel_info, zel_parameter_table and zel_panel_png.")
set(CPACK_STRIP_FILES ON)

set(zel_doc_files ${CMAKE_SOURCE_DIR}/dist/setting.txt)

if(ZEL_PLATFORM_WINDOWS)
  install(FILES ${CMAKE_SOURCE_DIR}/dist/README-windows.txt DESTINATION ${zel_destination}
          RENAME README.txt)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_PACKAGE_FILE_NAME zel-organ-${PROJECT_VERSION}-windows-x64)
else()
  set(zel_packaged_tools zel_render zel_info zel_parameter_table zel_panel_png)
  install(TARGETS zel_organ zel_rotary LIBRARY DESTINATION lib/vst COMPONENT package EXCLUDE_FROM_ALL)
  foreach(tool ${zel_packaged_tools})
    if(TARGET ${tool})
      install(TARGETS ${tool} RUNTIME DESTINATION bin COMPONENT package EXCLUDE_FROM_ALL)
    endif()
  endforeach()
  install(FILES ${zel_doc_files} ${CMAKE_SOURCE_DIR}/docs/manual.md
          DESTINATION share/doc/zel-organ COMPONENT package EXCLUDE_FROM_ALL)
  # The LV2 bundles, where LV2 hosts look without being told.
  if(TARGET zel_organ_lv2)
    install(DIRECTORY ${ZEL_LV2_BUNDLE} DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS
            COMPONENT package EXCLUDE_FROM_ALL)
  endif()
  if(TARGET zel_rotary_lv2)
    install(DIRECTORY ${ZEL_ROTARY_LV2_BUNDLE} DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS
            COMPONENT package EXCLUDE_FROM_ALL)
  endif()

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL package)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "zel <zel@localhost>")
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
  # What the plug-in (X11 editor drawn with cairo; Liberation Sans where installed, DejaVu Sans else) and the tools
  # (libsndfile) load, besides the C and C++ runtimes.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libc6 (>= 2.34), libstdc++6 (>= 12), libgcc-s1, libcairo2, libx11-6, libfontconfig1, libsndfile1, fonts-dejavu-core")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2")
endif()

include(CPack)
