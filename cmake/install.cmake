# Installing the libraries for other programs: public headers under include/tessavo/, static
# libraries named libtessavo-<module>.a, a CMake package (find_package(Tessavo) gives
# Tessavo::<module>) and one pkg-config file per module (tessavo-<module>.pc), plus the
# tessavo executable and the built-in font file.
#
# Every module keeps writing `target_include_directories(<m> PUBLIC include)`; this file turns
# that folder into a build-tree-only path and points installed users at include/tessavo, and
# derives each module's package and pkg-config dependencies from what the module links, so a
# new dependency is picked up here without further edits.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The version is the project's (CMakeLists.txt).
set(TESSAVO_VERSION ${PROJECT_VERSION})
set(TESSAVO_MODULES io platform geom numbers pixel pngcodec font font_import input game env)
set(TESSAVO_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/tessavo)
set(TESSAVO_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tessavo)
# TESSAVO_MODULEDIR (the window module's folder, relative to the prefix) is set by
# platform/CMakeLists.txt, which builds the lookup that must agree with it.

# What an outside dependency becomes in the package config and in a .pc file.
set(TESSAVO_DEP_PNG::PNG_find "find_dependency(PNG)")
set(TESSAVO_DEP_PNG::PNG_pc libpng)
set(TESSAVO_DEP_ZLIB::ZLIB_find "find_dependency(ZLIB)")
set(TESSAVO_DEP_ZLIB::ZLIB_pc zlib)
set(TESSAVO_DEP_PkgConfig::SDL2_find
    "find_dependency(PkgConfig)\npkg_check_modules(SDL2 REQUIRED QUIET IMPORTED_TARGET sdl2)")
set(TESSAVO_DEP_PkgConfig::SDL2_pc sdl2)
set(TESSAVO_DEP_Freetype::Freetype_find "find_dependency(Freetype)")
set(TESSAVO_DEP_Freetype::Freetype_pc freetype2)

set(finds "")
# The .pc files find the prefix from their own place, so an installed tree can be moved
# (or installed with --prefix) and still be found.
file(RELATIVE_PATH PC_RELPREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
string(REGEX REPLACE "/$" "" PC_RELPREFIX "${PC_RELPREFIX}")
foreach(lib IN LISTS TESSAVO_MODULES ITEMS tessavo_assets)
  if(lib STREQUAL "tessavo_assets")
    set(name assets)
  else()
    set(name ${lib})
  endif()
  set_target_properties(${lib} PROPERTIES OUTPUT_NAME tessavo-${name} EXPORT_NAME ${name})
  # The headers are C++20; a user of the package gets at least that.
  target_compile_features(${lib} INTERFACE cxx_std_20)
  get_target_property(src ${lib} SOURCE_DIR)
  if(IS_DIRECTORY ${src}/include)
    set_property(TARGET ${lib} PROPERTY INTERFACE_INCLUDE_DIRECTORIES
                 "$<BUILD_INTERFACE:${src}/include>" "$<INSTALL_INTERFACE:${TESSAVO_INCLUDEDIR}>")
    install(DIRECTORY ${src}/include/ DESTINATION ${TESSAVO_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")
  endif()

  # Dependencies of the .pc file: the modules and outside packages it links, public or not
  # (the libraries are static, so a user links all of them).
  set(requires "")
  set(libs "")
  get_target_property(linked ${lib} LINK_LIBRARIES)
  if(NOT linked)  # a module linking nothing (io)
    set(linked "")
  endif()
  foreach(dep IN LISTS linked)
    if(dep IN_LIST TESSAVO_MODULES)
      list(APPEND requires tessavo-${dep})
    elseif(dep STREQUAL "tessavo_assets")
      list(APPEND requires tessavo-assets)
    elseif(dep STREQUAL "Threads::Threads")
      # The parallel compositing threads: no pkg-config package, a compiler flag.
      string(APPEND libs " -pthread")
      string(FIND "${finds}" "find_dependency(Threads)" seen)
      if(seen EQUAL -1)
        string(APPEND finds "find_dependency(Threads)\n")
      endif()
    elseif(DEFINED TESSAVO_DEP_${dep}_pc)
      list(APPEND requires ${TESSAVO_DEP_${dep}_pc})
      string(FIND "${finds}" "${TESSAVO_DEP_${dep}_find}" seen)
      if(seen EQUAL -1)
        string(APPEND finds "${TESSAVO_DEP_${dep}_find}\n")
      endif()
    elseif(dep MATCHES "^[A-Za-z0-9_.+-]+$" AND NOT TARGET ${dep})
      string(APPEND libs " -l${dep}")
    elseif(dep)
      message(FATAL_ERROR "install: ${lib} links ${dep}; say in cmake/install.cmake what it needs when installed")
    endif()
  endforeach()
  list(JOIN requires " " requires)
  set(PC_NAME tessavo-${name})
  set(PC_REQUIRES "${requires}")
  set(PC_LIBS "-ltessavo-${name}${libs}")
  # Kept for one release: factorisation left geom for the numbers library, and programs that
  # took it from tessavo-geom still link (numbers' archive first, as it uses geom's).
  if(name STREQUAL "geom")
    set(PC_LIBS "-ltessavo-numbers ${PC_LIBS}")
  endif()
  # Kept for one release: typeface import (FreeType) left the font library for font_import,
  # and programs that took it from tessavo-font still link.
  if(name STREQUAL "font")
    set(PC_LIBS "-ltessavo-font_import ${PC_LIBS}")
    string(APPEND PC_REQUIRES " freetype2")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/tessavo.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/tessavo-${name}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/tessavo-${name}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
set(TESSAVO_FIND_DEPENDENCIES "${finds}")

install(TARGETS ${TESSAVO_MODULES} tessavo_assets EXPORT TessavoTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${TESSAVO_INCLUDEDIR})
install(TARGETS tessavo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The window module goes in the library folder's tessavo/ (PREFIX/lib/tessavo), where the
# program and any program built against the installed libraries look for it when a window
# opens (see platform/src/module.cpp for the order of places).
install(TARGETS tessavo_window LIBRARY DESTINATION ${TESSAVO_MODULEDIR})
# The program's other private module, FreeType's typeface import, goes in the same folder;
# the one module loader (platform/module.h) finds both.
install(TARGETS tessavo_typeface LIBRARY DESTINATION ${TESSAVO_MODULEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/font_data DESTINATION ${CMAKE_INSTALL_DATADIR}/tessavo
        FILES_MATCHING PATTERN "*.ift")
install(EXPORT TessavoTargets NAMESPACE Tessavo:: DESTINATION ${TESSAVO_CMAKEDIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TessavoConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/TessavoConfig.cmake INSTALL_DESTINATION ${TESSAVO_CMAKEDIR}
                              PATH_VARS TESSAVO_INCLUDEDIR CMAKE_INSTALL_DATADIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TessavoConfigVersion.cmake
                                 VERSION ${TESSAVO_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TessavoConfig.cmake ${PROJECT_BINARY_DIR}/TessavoConfigVersion.cmake
        DESTINATION ${TESSAVO_CMAKEDIR})

# The Python package: the extension and the package's files in the interpreter's site folder.
if(TESSAVO_PYTHON)
  install(TARGETS _tessavo LIBRARY DESTINATION ${TESSAVO_PYTHON_INSTALL_DIR}/tessavo)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/tessavo/ DESTINATION ${TESSAVO_PYTHON_INSTALL_DIR}/tessavo
          FILES_MATCHING PATTERN "*.py" PATTERN "*.pyi" PATTERN "py.typed" PATTERN "__pycache__" EXCLUDE)
  install(FILES ${TESSAVO_PYTHON_PACKAGE_DIR}/_version.py DESTINATION ${TESSAVO_PYTHON_INSTALL_DIR}/tessavo)
  # The distribution's metadata beside the package, so that importlib.metadata and pip see the
  # installed tessavo (name, version, summary and requirement as pyproject.toml gives them to
  # the wheel). No RECORD: the files belong to whoever installed the tree (a Debian package),
  # and pip must not remove them.
  file(READ ${PROJECT_SOURCE_DIR}/pyproject.toml pyproject)
  string(REGEX MATCH "\ndescription = \"([^\"]*)\"" found "${pyproject}")
  if(NOT found)
    message(FATAL_ERROR "install: pyproject.toml has no description line for the Python metadata")
  endif()
  set(summary "${CMAKE_MATCH_1}")
  set(distinfo ${PROJECT_BINARY_DIR}/python-dist-info/tessavo-${PROJECT_VERSION}.dist-info)
  file(WRITE ${distinfo}/METADATA
       "Metadata-Version: 2.1\nName: tessavo\nVersion: ${PROJECT_VERSION}\nSummary: ${summary}\n"
       "Home-page: ${PROJECT_HOMEPAGE_URL}\nLicense: MIT\nRequires-Python: >=3.9\nRequires-Dist: numpy\n")
  file(WRITE ${distinfo}/top_level.txt "tessavo\n")
  file(WRITE ${distinfo}/INSTALLER "cmake\n")
  install(DIRECTORY ${distinfo} DESTINATION ${TESSAVO_PYTHON_INSTALL_DIR})
endif()

# Desktop integration (TESSAVO_INSTALL_DESKTOP, as a distribution package wants it): the menu
# entry, the AppStream description, icons drawn by the program at every hicolor size, the manual
# page and the bash completion, the last three made by the program from its own look and its own
# command description (`tessavo icon`, `tessavo manual`, `tessavo completion bash`).
option(TESSAVO_INSTALL_DESKTOP "Make and install the desktop entry, icons, manual page and completion" OFF)
if(TESSAVO_INSTALL_DESKTOP)
  set(TESSAVO_ICON_SIZES 16 22 24 32 48 64 128 256)
  set(generated "")
  foreach(size IN LISTS TESSAVO_ICON_SIZES)
    set(icon ${PROJECT_BINARY_DIR}/desktop/icons/${size}x${size}/tessavo.png)
    add_custom_command(OUTPUT ${icon}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/desktop/icons/${size}x${size}
                       COMMAND tessavo icon ${size} ${icon}
                       DEPENDS tessavo VERBATIM)
    list(APPEND generated ${icon})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  set(page ${PROJECT_BINARY_DIR}/desktop/tessavo.6)
  set(completion ${PROJECT_BINARY_DIR}/desktop/tessavo.bash)
  add_custom_command(OUTPUT ${page} ${completion}
                     COMMAND sh -c "\"$1\" manual > \"$2\" && \"$1\" completion bash > \"$3\"" sh
                             $<TARGET_FILE:tessavo> ${page} ${completion}
                     DEPENDS tessavo VERBATIM)
  add_custom_target(tessavo_desktop ALL DEPENDS ${generated} ${page} ${completion})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
  install(FILES ${completion} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tessavo)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/tessavo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  # AppStream data, named after its id as AppStream wants it.
  set(metainfo ${PROJECT_BINARY_DIR}/desktop/${TESSAVO_APPSTREAM_ID}.metainfo.xml)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/metainfo.xml.in ${metainfo} @ONLY)
  install(FILES ${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()
