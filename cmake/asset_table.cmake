# velloran_asset_table(INPUT_DIR <folder> SOURCE <generated .cpp> MANIFEST <json> FUNCTION <ns::name>
#                      [DEPENDS <targets or files of the build that writes the folder>])
# Runs asset_table_gen over the front-end folder. Its dependency file names every file read and
# every folder walked, so a changed, added or removed file regenerates the table on the next build.
function(velloran_asset_table)
  cmake_parse_arguments(arg "" "INPUT_DIR;SOURCE;MANIFEST;FUNCTION" "DEPENDS" ${ARGN})
  add_custom_command(
    OUTPUT ${arg_SOURCE} ${arg_MANIFEST}
    COMMAND asset_table_gen --input ${arg_INPUT_DIR} --source ${arg_SOURCE} --manifest ${arg_MANIFEST}
            --depfile ${arg_SOURCE}.d --function ${arg_FUNCTION}
    DEPENDS asset_table_gen ${arg_DEPENDS}
    DEPFILE ${arg_SOURCE}.d
    COMMENT "Embedding the front end of ${arg_INPUT_DIR}"
    VERBATIM)
endfunction()
