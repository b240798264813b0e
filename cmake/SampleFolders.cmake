# Real-world PDF files live beside the checkout, outside the repository, unless the cache names another
# folder. Nothing needs them: the tests whose point is real-world input skip without them, and the
# benchmarks and the demonstration library of scripts/run.sh use them when they are there.
cmake_path(ABSOLUTE_PATH CMAKE_SOURCE_DIR OUTPUT_VARIABLE checkout NORMALIZE)
cmake_path(GET checkout PARENT_PATH beside_checkout)
set(PDF_SAMPLES_FOLDER "${beside_checkout}/shared/testdata/pdf-samples" CACHE PATH
    "Folder of real-world PDF files the tests of real-world input and the benchmarks read")
