#pragma once

#include <cstddef>

/** The pictures that travel inside the program (resources/ in the source tree). Each is a
    byte array followed by a NUL that is not counted in its length.
*/
namespace resources
{
/** The logo on the button that opens the project page: an SVG document. */
extern const char logoSvg[];
/** The length of logoSvg in bytes. */
extern const std::size_t logoSvgLength;

/** The logo beside the title: a PNG image whose shape the window fills with one colour. */
extern const char logoPng[];
/** The length of logoPng in bytes. */
extern const std::size_t logoPngLength;
} // namespace resources
