# Every third-party library the core links, gathered behind one interface target.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
find_package(pugixml REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
# Animated GIFs (the OpenCV build on Debian reads no GIF).
find_package(GIF 5 REQUIRED)
# Image files, read and written by the core itself (penrova/cvio/cvio.h).
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp)
# Debian ships MuPDF only as static archives, so its own dependencies come from --static.
pkg_check_modules(MUPDF REQUIRED mupdf)

# OpenCV. The core links only core and imgproc; videoio (whose Debian build
# drags in hundreds of codec and media libraries) is linked by the separately
# loaded camera module alone, and imgcodecs only by tests and benchmarks, as an
# independent reader and writer of the images we make.
# The config package comes with libopencv-dev; the module packages we install only
# ship headers and libraries, so find those directly when it is absent.
find_package(OpenCV QUIET COMPONENTS core imgproc imgcodecs videoio)
add_library(penrova_opencv INTERFACE)
add_library(penrova_opencv_io INTERFACE)
add_library(penrova_opencv_video INTERFACE)
if(OpenCV_FOUND)
  target_link_libraries(penrova_opencv INTERFACE opencv_core opencv_imgproc)
  target_link_libraries(penrova_opencv_io INTERFACE opencv_imgcodecs opencv_videoio)
  target_link_libraries(penrova_opencv_video INTERFACE opencv_videoio)
  target_include_directories(penrova_opencv SYSTEM INTERFACE ${OpenCV_INCLUDE_DIRS})
else()
  find_path(OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
  foreach(mod core imgproc imgcodecs videoio)
    find_library(OPENCV_${mod}_LIB opencv_${mod} REQUIRED)
  endforeach()
  target_link_libraries(penrova_opencv INTERFACE ${OPENCV_core_LIB} ${OPENCV_imgproc_LIB})
  target_link_libraries(penrova_opencv_io INTERFACE ${OPENCV_imgcodecs_LIB} ${OPENCV_videoio_LIB})
  target_link_libraries(penrova_opencv_video INTERFACE ${OPENCV_videoio_LIB})
  target_include_directories(penrova_opencv SYSTEM INTERFACE ${OPENCV_INCLUDE_DIR})
endif()
target_link_libraries(penrova_opencv_io INTERFACE penrova_opencv)
target_link_libraries(penrova_opencv_video INTERFACE penrova_opencv)

add_library(penrova_mupdf INTERFACE)
target_include_directories(penrova_mupdf SYSTEM INTERFACE ${MUPDF_STATIC_INCLUDE_DIRS})
target_link_directories(penrova_mupdf INTERFACE ${MUPDF_STATIC_LIBRARY_DIRS})
target_link_libraries(penrova_mupdf INTERFACE ${MUPDF_STATIC_LIBRARIES} PkgConfig::HARFBUZZ)

add_library(penrova_deps INTERFACE)
add_library(penrova::deps ALIAS penrova_deps)
target_link_libraries(penrova_deps INTERFACE
  Threads::Threads nlohmann_json::nlohmann_json OpenSSL::Crypto
  ICU::uc ICU::i18n ICU::data PkgConfig::LIBZIP pugixml::pugixml
  PkgConfig::PCRE2 PkgConfig::XLSXWRITER GIF::GIF PkgConfig::JPEG PkgConfig::PNG PkgConfig::WEBP penrova_opencv penrova_mupdf ${CMAKE_DL_LIBS})
# libcurl's headers only: the HTTP layer opens the library on its first request
# (penrova/http/http_client.cpp), so its two dozen libraries stay out of the
# start-up. Windows links it, so the DLL is deployed with the program.
if(WIN32)
  target_link_libraries(penrova_deps INTERFACE CURL::libcurl)
else()
  target_include_directories(penrova_deps SYSTEM INTERFACE $<TARGET_PROPERTY:CURL::libcurl,INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(penrova_deps INTERFACE $<TARGET_PROPERTY:CURL::libcurl,INTERFACE_COMPILE_DEFINITIONS>)
endif()
# The system's secure random source (platform::secure_random).
if(WIN32)
  target_link_libraries(penrova_deps INTERFACE bcrypt)
endif()
