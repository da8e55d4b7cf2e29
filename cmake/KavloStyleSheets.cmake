# The HTML style sheets of log exports, beside the programs of the build
# (bin/Stylesheets) and installed with the data files (share/Kavlo/Stylesheets).
# The tree form is made from the flat one: the same page, with groups that
# fold open and closed.
function(kavlo_add_style_sheets)
  set(source ${PROJECT_SOURCE_DIR}/Data/Stylesheets/ConvertLogToHTML.xsl)
  set(folder ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/Stylesheets)
  configure_file(${source} ${folder}/ConvertLogToHTML.xsl COPYONLY)
  file(READ ${source} flat)
  set(layout "<xsl:variable name=\"Layout\" select=\"'flat'\"/>")
  string(FIND "${flat}" "${layout}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "${source} no longer declares its layout as ${layout}")
  endif()
  string(REPLACE "${layout}" "<xsl:variable name=\"Layout\" select=\"'tree'\"/>" tree "${flat}")
  file(WRITE ${folder}/ConvertLogToHTMLTree.xsl "${tree}")
  install(FILES ${folder}/ConvertLogToHTMLTree.xsl DESTINATION ${CMAKE_INSTALL_DATADIR}/Kavlo/Stylesheets)
endfunction()
