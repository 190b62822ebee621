# Installing the plug-ins: the organ, and beside it the rotary effect.
#
# Linux: the module goes where hosts look for Linux VST 2.4 plug-ins.
#   default                  ~/.vst (the installing user's folder, read at
#                            install time); name it in LXVST_PATH or a
#                            host's plug-in folder list
#   -DZEL_INSTALL_SYSTEM=ON  <prefix>/lib/vst: /usr/local/lib/vst by default,
#                            /usr/lib/vst with --prefix /usr; in the default
#                            search lists of Ardour, Qtractor and MusE
#   -DZEL_VST_DIR=<folder>   that folder
# Linux, the LV2 bundles zelOrgan.lv2 and zelRotary.lv2 (folders, installed whole):
#   default                  ~/.lv2 (read at install time), where Ardour,
#                            jalv and other LV2 hosts look
#   -DZEL_INSTALL_SYSTEM=ON  <prefix>/lib/lv2: /usr/local/lib/lv2 by default,
#                            /usr/lib/lv2 with --prefix /usr
#   -DZEL_LV2_DIR=<folder>   that folder
# Windows: the DLL and the example settings file are packed into one folder,
#   <prefix>/zelOrgan (<build>/package/zelOrgan by default), to copy as a whole
#   into a host's plug-in folder: the module reads setting.txt beside itself.
#   The rotary effect's DLL goes into <prefix>/zelRotary (or ZEL_VST_DIR).

set(ZEL_VST_DIR "" CACHE PATH "Folder to install the plug-in into (empty: the default for the platform)")

set(zel_settings_example ${CMAKE_SOURCE_DIR}/dist/setting.txt)

if(ZEL_PLATFORM_WINDOWS)
  # A cross build's default prefix (/usr/local, or a Windows path) is no
  # place for a Windows DLL on this machine; pack into the build tree instead.
  if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT OR CMAKE_INSTALL_PREFIX MATCHES "^(/usr/local|[A-Za-z]:/Program Files.*)$")
    set(CMAKE_INSTALL_PREFIX ${CMAKE_BINARY_DIR}/package CACHE PATH "Install prefix" FORCE)
  endif()
  if(ZEL_VST_DIR)
    set(zel_destination ${ZEL_VST_DIR})
  else()
    set(zel_destination zelOrgan)
  endif()
  # The DLL alone (strippable with --strip); the import library stays behind.
  install(TARGETS zel_organ
    RUNTIME DESTINATION ${zel_destination}
    ARCHIVE DESTINATION lib EXCLUDE_FROM_ALL COMPONENT unused)
  if(ZEL_VST_DIR)
    set(zel_rotary_destination ${ZEL_VST_DIR})
  else()
    set(zel_rotary_destination zelRotary)
  endif()
  install(TARGETS zel_rotary
    RUNTIME DESTINATION ${zel_rotary_destination}
    ARCHIVE DESTINATION lib EXCLUDE_FROM_ALL COMPONENT unused)
  if(EXISTS ${zel_settings_example})
    install(FILES ${zel_settings_example} DESTINATION ${zel_destination})
  else()
    message(WARNING "dist/setting.txt is missing: the Windows package will hold the DLL only")
  endif()
else()
  option(ZEL_INSTALL_SYSTEM "Install the plug-in into <prefix>/lib/vst instead of ~/.vst" OFF)
  if(ZEL_VST_DIR)
    set(zel_destination ${ZEL_VST_DIR})
  elseif(ZEL_INSTALL_SYSTEM)
    set(zel_destination lib/vst)
  else()
    set(zel_destination "")
  endif()
  if(zel_destination)
    install(TARGETS zel_organ zel_rotary LIBRARY DESTINATION ${zel_destination})
  else()
    # The installing user's home is read when installing, not when configuring.
    install(CODE [[
      if("$ENV{HOME}" STREQUAL "")
        message(FATAL_ERROR "HOME is not set: install with -DZEL_INSTALL_SYSTEM=ON or -DZEL_VST_DIR=<folder>")
      endif()
      # file(INSTALL) puts DESTDIR in front of an absolute destination itself.
      file(INSTALL DESTINATION "$ENV{HOME}/.vst" TYPE SHARED_LIBRARY
           FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                            WORLD_READ WORLD_EXECUTE
           FILES "$<TARGET_FILE:zel_organ>" "$<TARGET_FILE:zel_rotary>")
    ]])
  endif()
  # A shared folder of many plug-ins is no place for a file named setting.txt;
  # a user who wants one copies dist/setting.txt beside the module.

  if(TARGET zel_organ_lv2)
    set(ZEL_LV2_DIR "" CACHE PATH "Folder to install the LV2 bundle into (empty: ~/.lv2, or <prefix>/lib/lv2 with ZEL_INSTALL_SYSTEM)")
    # A bundle is one folder: its own setting.txt may sit in it, as beside the VST module.
    # The rotary effect's bundle goes beside the organ's.
    set(zel_lv2_bundles ${ZEL_LV2_BUNDLE})
    if(TARGET zel_rotary_lv2)
      list(APPEND zel_lv2_bundles ${ZEL_ROTARY_LV2_BUNDLE})
    endif()
    if(ZEL_LV2_DIR)
      install(DIRECTORY ${zel_lv2_bundles} DESTINATION ${ZEL_LV2_DIR} USE_SOURCE_PERMISSIONS)
    elseif(ZEL_INSTALL_SYSTEM)
      install(DIRECTORY ${zel_lv2_bundles} DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS)
    else()
      install(CODE "set(zel_lv2_bundles \"${zel_lv2_bundles}\")")
      install(CODE [[
        if("$ENV{HOME}" STREQUAL "")
          message(FATAL_ERROR "HOME is not set: install with -DZEL_INSTALL_SYSTEM=ON or -DZEL_LV2_DIR=<folder>")
        endif()
        file(INSTALL DESTINATION "$ENV{HOME}/.lv2" TYPE DIRECTORY USE_SOURCE_PERMISSIONS
             FILES ${zel_lv2_bundles})
      ]])
    endif()
  endif()
endif()
