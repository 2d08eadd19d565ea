# cmake --install BUILD [--prefix DIR]: the program and its tools in bin/, the data an
# installation carries in share/trelvo/ (every folder of data/; the demo data in
# share/trelvo/demo), and the desktop entry in share/applications/.
install(TARGETS trelvo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
file(GLOB tool_dirs LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/tools/*)
foreach(dir IN LISTS tool_dirs)
  get_filename_component(tool ${dir} NAME)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
file(GLOB data_dirs LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/data/*)
foreach(dir IN LISTS data_dirs)
  if(IS_DIRECTORY ${dir})
    install(DIRECTORY ${dir} DESTINATION ${CMAKE_INSTALL_DATADIR}/trelvo
            PATTERN ".gitignore" EXCLUDE PATTERN "maps.xml" EXCLUDE PATTERN "*.db" EXCLUDE
            PATTERN "User.pts*" EXCLUDE PATTERN "*.tmp-*" EXCLUDE)
  endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/data/trelvo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
