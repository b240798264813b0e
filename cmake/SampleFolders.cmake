# Real-world PDF files live beside the checkout, outside the repository, unless the cache names another
# folder. Tests skip what needs them when the folder is absent; the demonstration data uses them too.
cmake_path(ABSOLUTE_PATH CMAKE_SOURCE_DIR OUTPUT_VARIABLE checkout NORMALIZE)
cmake_path(GET checkout PARENT_PATH beside_checkout)
set(PDF_SAMPLES_FOLDER "${beside_checkout}/shared/testdata/pdf-samples" CACHE PATH
    "Folder of real-world PDF files some tests and the demonstration data read")
