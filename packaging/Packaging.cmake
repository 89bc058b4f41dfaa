# What the Debian package holds beside the program, and how CPack makes it (scripts/package runs
# `cpack -G DEB` in a Release build folder configured with CMAKE_INSTALL_PREFIX=/usr).

set(WADRIN_PACKAGE_MAINTAINER "Wadrin suite maintainers <maintainers@wadrin.invalid>"
    CACHE STRING "Maintainer field of the Debian package (name <address>)")

set(WADRIN_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/wadrin-rate)
set(WADRIN_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/wadrin-rate)
set(WADRIN_PACKAGING_BINARY_DIR ${PROJECT_BINARY_DIR}/packaging)

install(FILES ${CMAKE_CURRENT_LIST_DIR}/wadrin-rate.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The metainfo's release is the newest changelog entry, with its date as YYYY-MM-DD.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog WADRIN_CHANGELOG_TRAILER
    REGEX "^ -- " LIMIT_COUNT 1)
set(WADRIN_MONTHS Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
if(NOT WADRIN_CHANGELOG_TRAILER MATCHES ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    message(FATAL_ERROR "packaging/debian/changelog: no date in '${WADRIN_CHANGELOG_TRAILER}'")
endif()
list(FIND WADRIN_MONTHS ${CMAKE_MATCH_2} WADRIN_MONTH)
# Two digits: 100 + n, without the leading 1.
math(EXPR WADRIN_MONTH "${WADRIN_MONTH} + 101")
math(EXPR WADRIN_DAY "${CMAKE_MATCH_1} + 100")
string(SUBSTRING ${WADRIN_MONTH} 1 2 WADRIN_MONTH)
string(SUBSTRING ${WADRIN_DAY} 1 2 WADRIN_DAY)
set(WADRIN_RELEASE_DATE ${CMAKE_MATCH_3}-${WADRIN_MONTH}-${WADRIN_DAY})
configure_file(${CMAKE_CURRENT_LIST_DIR}/wadrin-rate.metainfo.xml.in
    ${WADRIN_PACKAGING_BINARY_DIR}/wadrin-rate.metainfo.xml @ONLY)
install(FILES ${WADRIN_PACKAGING_BINARY_DIR}/wadrin-rate.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# SQL an administrator runs once (the cluster guard), and the sample hotel with its tables.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/sql/ DESTINATION ${WADRIN_SHARE_DIR} OPTIONAL
    FILES_MATCHING PATTERN "*.sql")
install(FILES ${PROJECT_SOURCE_DIR}/tests/support/hotel_schema.sql
              ${PROJECT_SOURCE_DIR}/scripts/sample/sample_hotel.sql
    DESTINATION ${WADRIN_SHARE_DIR}/sample)

# Documents, the copyright file, and the changelog and manual page compressed without a time stamp
# as Debian wants them.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/SECURITY.md
              ${CMAKE_CURRENT_LIST_DIR}/debian/copyright
    DESTINATION ${WADRIN_DOC_DIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/prometheus/wadrin-rate.rules.yml
    DESTINATION ${WADRIN_DOC_DIR}/examples)
find_program(WADRIN_GZIP gzip REQUIRED)
configure_file(${CMAKE_CURRENT_LIST_DIR}/WadrinRate.1.in ${WADRIN_PACKAGING_BINARY_DIR}/WadrinRate.1
    @ONLY)
if(WADRIN_TESTS)
    add_test(NAME ManualPageTest COMMAND ${CMAKE_CURRENT_LIST_DIR}/check-manual-page.sh
        ${WADRIN_PACKAGING_BINARY_DIR}/WadrinRate.1)
    add_test(NAME PrometheusRulesTest COMMAND ${CMAKE_CURRENT_LIST_DIR}/prometheus/check-rules.sh)
endif()
add_custom_command(
    OUTPUT ${WADRIN_PACKAGING_BINARY_DIR}/changelog.gz ${WADRIN_PACKAGING_BINARY_DIR}/WadrinRate.1.gz
    COMMAND ${WADRIN_GZIP} -9nc ${CMAKE_CURRENT_LIST_DIR}/debian/changelog
        > ${WADRIN_PACKAGING_BINARY_DIR}/changelog.gz
    COMMAND ${WADRIN_GZIP} -9nc ${WADRIN_PACKAGING_BINARY_DIR}/WadrinRate.1
        > ${WADRIN_PACKAGING_BINARY_DIR}/WadrinRate.1.gz
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog ${WADRIN_PACKAGING_BINARY_DIR}/WadrinRate.1
    COMMENT "Compressing the changelog and the manual page")
add_custom_target(wadrin_package_docs ALL
    DEPENDS ${WADRIN_PACKAGING_BINARY_DIR}/changelog.gz ${WADRIN_PACKAGING_BINARY_DIR}/WadrinRate.1.gz)
install(FILES ${WADRIN_PACKAGING_BINARY_DIR}/changelog.gz DESTINATION ${WADRIN_DOC_DIR})
install(FILES ${WADRIN_PACKAGING_BINARY_DIR}/WadrinRate.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The service's executable is described on the same page: a link to it, installed as a link.
file(CREATE_LINK WadrinRate.1.gz ${WADRIN_PACKAGING_BINARY_DIR}/wadrin-rated.1.gz SYMBOLIC)
install(FILES ${WADRIN_PACKAGING_BINARY_DIR}/wadrin-rated.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The systemd units, disabled until an administrator enables them: the service (the executable
# without the window's libraries), and the daily safety net of --post-missed with its timer; and
# the same as templates with an instance per hotel of a group (wadrin-rate@riyadh.service reads
# /etc/wadrin-rate/riyadh/). Where systemd looks for a package's units (/lib/systemd/system on
# Debian 12).
pkg_get_variable(WADRIN_SYSTEMD_UNIT_DIR systemd systemdsystemunitdir)
if(NOT WADRIN_SYSTEMD_UNIT_DIR)
    set(WADRIN_SYSTEMD_UNIT_DIR /lib/systemd/system)
endif()
# systemd-analyze verify takes an instance of a template, named here "verify".
function(wadrin_verify_name unit result)
    string(REPLACE "@." "@verify." name ${unit})
    set(${result} ${name} PARENT_SCOPE)
endfunction()
set(WADRIN_UNITS wadrin-rate.service wadrin-rate-post-missed.service wadrin-rate@.service
    wadrin-rate-post-missed@.service)
foreach(unit IN LISTS WADRIN_UNITS)
    set(WADRIN_EXECUTABLE ${CMAKE_INSTALL_FULL_BINDIR}/WadrinRate)
    set(WADRIN_SERVICE_EXECUTABLE ${CMAKE_INSTALL_FULL_BINDIR}/wadrin-rated)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/systemd/${unit}.in
        ${WADRIN_PACKAGING_BINARY_DIR}/systemd/${unit} @ONLY)
    install(FILES ${WADRIN_PACKAGING_BINARY_DIR}/systemd/${unit}
        DESTINATION ${WADRIN_SYSTEMD_UNIT_DIR})
    # A copy that names the program of this build folder, for systemd-analyze verify.
    set(WADRIN_EXECUTABLE ${PROJECT_BINARY_DIR}/app/WadrinRate)
    set(WADRIN_SERVICE_EXECUTABLE ${PROJECT_BINARY_DIR}/app/wadrin-rated)
    wadrin_verify_name(${unit} verify)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/systemd/${unit}.in
        ${WADRIN_PACKAGING_BINARY_DIR}/systemd-verify/${verify} @ONLY)
endforeach()
foreach(timer wadrin-rate-post-missed.timer wadrin-rate-post-missed@.timer)
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/systemd/${timer} DESTINATION ${WADRIN_SYSTEMD_UNIT_DIR})
    wadrin_verify_name(${timer} verify)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/systemd/${timer}
        ${WADRIN_PACKAGING_BINARY_DIR}/systemd-verify/${verify} COPYONLY)
endforeach()
# The group wadrin, made by systemd-sysusers from this file (the postinst's fallback: groupadd).
pkg_get_variable(WADRIN_SYSUSERS_DIR systemd sysusersdir)
if(NOT WADRIN_SYSUSERS_DIR)
    set(WADRIN_SYSUSERS_DIR /usr/lib/sysusers.d)
endif()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/sysusers/wadrin-rate.conf DESTINATION ${WADRIN_SYSUSERS_DIR})

# The maintainer scripts name every unit file of the package (a template as name@.service) and
# the units that run for long, which an upgrade restarts when they run; the safety net's service
# is left to finish its run.
set(WADRIN_UNIT_FILES ${WADRIN_UNITS} wadrin-rate-post-missed.timer wadrin-rate-post-missed@.timer)
set(WADRIN_RESTART_UNITS wadrin-rate.service wadrin-rate-post-missed.timer wadrin-rate@.service
    wadrin-rate-post-missed@.timer)
list(JOIN WADRIN_UNIT_FILES " " WADRIN_UNIT_FILES)
list(JOIN WADRIN_RESTART_UNITS " " WADRIN_RESTART_UNITS)
foreach(script postinst prerm postrm)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/${script}.in
        ${WADRIN_PACKAGING_BINARY_DIR}/debian/${script} @ONLY)
endforeach()
if(WADRIN_TESTS)
    add_test(NAME SystemdUnitsTest COMMAND ${PROJECT_SOURCE_DIR}/tests/systemd_units_verify.sh
        ${WADRIN_PACKAGING_BINARY_DIR}/systemd-verify)
    # The units under a real systemd, running copies of this build's programs: two hotels'
    # instances of the template unit beside the single-hotel service, and the safety nets; skipped
    # only where the machine cannot run one (not root, no systemd-box).
    add_test(NAME TemplateUnitsTest COMMAND ${PROJECT_SOURCE_DIR}/tests/template_units_in_box.sh
        ${WADRIN_PACKAGING_BINARY_DIR}/systemd-verify ${PROJECT_BINARY_DIR}/app/wadrin-rated
        ${PROJECT_BINARY_DIR}/app/WadrinRate ${WADRIN_FAKETIME_LIB}
        ${PROJECT_SOURCE_DIR}/tests/support/hotel_schema.sql ${WADRIN_TESTDB_DIR}/server.env)
    set_tests_properties(TemplateUnitsTest PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180
        FIXTURES_REQUIRED testdb)
endif()

if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    message(STATUS "WadrinRate: the Debian package wants CMAKE_INSTALL_PREFIX=/usr "
                   "(scripts/package sets it); this folder installs to ${CMAKE_INSTALL_PREFIX}")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wadrin-rate)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Wadrin")
set(CPACK_PACKAGE_CONTACT ${WADRIN_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${WADRIN_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "automatic daily rent poster of the Wadrin hotel suite")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[
Once a day, between 14:00 and 14:05 by the workstation's clock, Wadrin Rate
charges one night's rent to every room that holds resident guests in the
hotel's MySQL or MariaDB database: an invoice line, a ledger debit line and an
operation trace for each room, and a mark that the date is posted, so that a
date is posted exactly once from whichever front-office workstation.
.
The package installs the poster with a desktop entry and an autostart entry
for every desktop session, systemd units that run it without a window on a
back-office machine or the database server (disabled until enabled), the
system-wide password setting (readable by the group wadrin), the cluster
guard SQL and a sample hotel.]=])
# The libraries come from the binary (dpkg-shlibdeps); Qt's platform plugins do not show there.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, passwd")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hicolor-icon-theme")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/conffiles
    ${WADRIN_PACKAGING_BINARY_DIR}/debian/postinst
    ${WADRIN_PACKAGING_BINARY_DIR}/debian/prerm
    ${WADRIN_PACKAGING_BINARY_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
