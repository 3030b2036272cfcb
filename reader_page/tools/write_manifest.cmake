# Writes manifest.json into the assembled page folder (ASSET_DIR): the size and SHA-256 of
# every file. The app compares this one small file with the stamp it left in its own copy of
# the page, instead of hashing the fonts at every open.
#   cmake -DASSET_DIR=<folder> -P write_manifest.cmake
file(GLOB_RECURSE files RELATIVE ${ASSET_DIR} ${ASSET_DIR}/*)
list(REMOVE_ITEM files manifest.json manifest.json.tmp)
list(SORT files)
set(entries "")
foreach(name IN LISTS files)
  file(SHA256 ${ASSET_DIR}/${name} hash)
  file(SIZE ${ASSET_DIR}/${name} size)
  list(APPEND entries "    \"${name}\": {\"size\": ${size}, \"sha256\": \"${hash}\"}")
endforeach()
list(JOIN entries ",\n" body)
file(WRITE ${ASSET_DIR}/manifest.json.tmp "{\n  \"files\": {\n${body}\n  }\n}\n")
file(RENAME ${ASSET_DIR}/manifest.json.tmp ${ASSET_DIR}/manifest.json)
