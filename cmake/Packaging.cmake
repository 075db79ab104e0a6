# The two Debian packages CPack makes from this project (`cpack -G DEB`), one per component:
#   programa  importador-patrimonio: the program, its menu entry, icon, manual page and AppStream
#             metadata
#   servidor  importador-patrimonio-servidor: the Firebird server the program expects on
#             127.0.0.1:3052, run by the user firebird beside Debian's own service (3050)
# Only these are installed: the tests, benchmarks and static libraries have no install() rule,
# so they stay in the build tree whatever options the build has.
include(GNUInstallDirs)

set(IMPORTADOR_PACKAGE_NAME "importador-patrimonio")
set(IMPORTADOR_SERVER_PACKAGE_NAME "importador-patrimonio-servidor")
set(IMPORTADOR_PACKAGE_MAINTAINER
  "Importador patrimônio maintainers <maintainers@users.noreply.c-seed-70b328d3.example>"
  CACHE STRING "Maintainer field of the Debian packages")
# Empty: the project's version. The package check sets a higher one to try an upgrade.
set(IMPORTADOR_PACKAGE_VERSION "" CACHE STRING "Version of the Debian packages (default: the project's)")
if(IMPORTADOR_PACKAGE_VERSION STREQUAL "")
  set(packageVersion ${PROJECT_VERSION})
else()
  set(packageVersion ${IMPORTADOR_PACKAGE_VERSION})
endif()
set(packagingDir ${PROJECT_SOURCE_DIR}/packaging)
set(generatedDir ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${generatedDir})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${packagingDir}/changelog ${packagingDir}/importador.1)

# Debian wants the changelog and the manual page compressed with gzip -9n (no name, no time in
# the header, so that the same sources give the same package). A version other than the one
# the changelog's first entry gives (the package check's upgrade) gets an entry of its own.
file(READ ${packagingDir}/changelog changelog)
if(NOT changelog MATCHES "^${IMPORTADOR_PACKAGE_NAME} \\(${packageVersion}\\)")
  string(TIMESTAMP changelogDate "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(changelog "${IMPORTADOR_PACKAGE_NAME} (${packageVersion}) unstable; urgency=medium

  * Rebuilt from the same sources as version ${packageVersion}.

 -- ${IMPORTADOR_PACKAGE_MAINTAINER}  ${changelogDate}

${changelog}")
endif()
file(WRITE ${generatedDir}/changelog "${changelog}")
function(importador_gzip source target)
  execute_process(COMMAND gzip -9n -c ${source} OUTPUT_FILE ${target} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip -9n ${source} failed")
  endif()
endfunction()
importador_gzip(${generatedDir}/changelog ${generatedDir}/changelog.gz)
importador_gzip(${packagingDir}/importador.1 ${generatedDir}/importador.1.gz)

# Both packages carry the licence (machine-readable) and the changelog in their own doc folder.
foreach(component programa servidor)
  if(component STREQUAL "programa")
    set(docDir ${CMAKE_INSTALL_DATADIR}/doc/${IMPORTADOR_PACKAGE_NAME})
  else()
    set(docDir ${CMAKE_INSTALL_DATADIR}/doc/${IMPORTADOR_SERVER_PACKAGE_NAME})
  endif()
  install(FILES ${packagingDir}/copyright ${generatedDir}/changelog.gz
    DESTINATION ${docDir} COMPONENT ${component})
endforeach()

# --- programa ------------------------------------------------------------------------------
install(TARGETS importador RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programa)
# CPack makes no menu entry for DEB: the desktop entry and the window's own icon go where the
# desktop's menu looks for them, under the name the entry gives as Icon.
install(FILES ${packagingDir}/${IMPORTADOR_PACKAGE_NAME}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT programa)
install(FILES ${PROJECT_SOURCE_DIR}/app/resources/images/window-icon.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  RENAME ${IMPORTADOR_PACKAGE_NAME}.svg COMPONENT programa)
# The program speaks Portuguese only, so its one manual page is the one `man importador` finds.
install(FILES ${generatedDir}/importador.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programa)
install(FILES ${packagingDir}/example.c_seed_70b328d3.importador_patrimonio.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT programa)
# The operator's guide, in Portuguese, with its pictures in the folder its links name. Left
# uncompressed so that a browser shows it with them.
install(FILES ${PROJECT_SOURCE_DIR}/docs/guia-do-operador.md
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${IMPORTADOR_PACKAGE_NAME} COMPONENT programa)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/guia-do-operador
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${IMPORTADOR_PACKAGE_NAME} COMPONENT programa
  FILES_MATCHING PATTERN "*.png")

# --- servidor ------------------------------------------------------------------------------
# The configuration is the administrator's (conffiles, kept over upgrades); the unit and the
# helper the maintainer scripts call are the package's.
install(FILES ${packagingDir}/servidor/firebird.conf ${packagingDir}/servidor/databases.conf
  DESTINATION /etc/importador-firebird COMPONENT servidor)
install(FILES ${packagingDir}/servidor/importador-firebird.service
  DESTINATION /lib/systemd/system COMPONENT servidor)
install(PROGRAMS ${packagingDir}/servidor/importador-firebird
  DESTINATION lib/${IMPORTADOR_SERVER_PACKAGE_NAME} COMPONENT servidor)

# --- CPack ---------------------------------------------------------------------------------
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME ${IMPORTADOR_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${packageVersion})
set(CPACK_PACKAGE_CONTACT ${IMPORTADOR_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
# The build the package is made from is the tested one, with debug information; the package
# carries the program without it.
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL programa servidor)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# Maintainer scripts 0755, conffiles 0644, as dpkg and lintian want them.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The operator reads the descriptions in the package manager: Portuguese, as the window. The
# first line is the synopsis; Debian shows the others as they are, so they stay short.
set(CPACK_DEBIAN_PROGRAMA_PACKAGE_NAME ${IMPORTADOR_PACKAGE_NAME})
set(CPACK_DEBIAN_PROGRAMA_PACKAGE_SECTION "misc")
set(CPACK_DEBIAN_PROGRAMA_DESCRIPTION
  "importa o cadastro de patrimônio entre bancos Firebird e reduz as fotos
Ferramenta para a equipe de TI de um município. Numa só janela, copia os
registros do cadastro de patrimônio de um banco Firebird 3 para outro,
salvando antes uma cópia do banco de destino, e recomprime as fotos dos bens
guardadas nele; ou apenas recomprime as fotos de um banco, que abre pelo
motor embutido do Firebird.
.
O modo de importação usa o servidor Firebird em 127.0.0.1:3052, que o pacote
importador-patrimonio-servidor instala.")
# Qt 6, the Firebird client and libjpeg-turbo are found by dpkg-shlibdeps in the executable.
set(CPACK_DEBIAN_PROGRAMA_PACKAGE_SHLIBDEPS ON)
# What the client library loads by itself at run time, which no tool sees in the executable:
# photo-only mode and the compaction open a bare path, and the client serves that through the
# embedded engine, libEngine12.so of the server's core package.
set(CPACK_DEBIAN_PROGRAMA_PACKAGE_DEPENDS "firebird3.0-server-core")
# Import mode needs the server on 127.0.0.1:3052: recommended, not required, so that a machine
# that already runs one installs the program alone. The utilities give gbak, with which the
# operator restores the copy made before an import; xdg-open shows the photos' folder at the
# end of a run.
set(CPACK_DEBIAN_PROGRAMA_PACKAGE_RECOMMENDS
  "${IMPORTADOR_SERVER_PACKAGE_NAME}, firebird3.0-utils, xdg-utils")

set(CPACK_DEBIAN_SERVIDOR_PACKAGE_NAME ${IMPORTADOR_SERVER_PACKAGE_NAME})
set(CPACK_DEBIAN_SERVIDOR_PACKAGE_SECTION "database")
set(CPACK_DEBIAN_SERVIDOR_PACKAGE_ARCHITECTURE "all")
set(CPACK_DEBIAN_SERVIDOR_DESCRIPTION
  "servidor Firebird do Importador patrimônio, em 127.0.0.1:3052
Uma segunda instância do servidor Firebird 3 do Debian, executada pelo
usuário firebird, que responde só em 127.0.0.1, porta 3052. A senha do
SYSDBA é feita ao acaso na instalação e fica em
/etc/importador-firebird/SYSDBA.password, que só root e o grupo firebird
leem: o Importador patrimônio a lê para os operadores desse grupo, e
ninguém fora dele entra no servidor. O serviço do próprio Debian
(firebird3.0) continua na porta 3050, com a sua configuração e os seus
usuários.
.
A configuração fica em /etc/importador-firebird/; os bancos, numa pasta
do grupo firebird, /var/lib/importador-firebird/data/. Remover o pacote
só para o servidor; expurgá-lo apaga a configuração, a senha e os
usuários do servidor, mas nunca um banco dessa pasta.")
# The server is Debian's own (/usr/sbin/firebird, the user firebird, its security database's
# script); the utilities' isql-fb makes the instance's users and fbsvcmgr asks whether it
# answers.
set(CPACK_DEBIAN_SERVIDOR_PACKAGE_DEPENDS "firebird3.0-server, firebird3.0-utils")
set(CPACK_DEBIAN_SERVIDOR_PACKAGE_CONTROL_EXTRA
  ${packagingDir}/servidor/conffiles
  ${packagingDir}/servidor/triggers
  ${packagingDir}/servidor/postinst
  ${packagingDir}/servidor/prerm
  ${packagingDir}/servidor/postrm)

include(CPack)
