/*
 * korvex: tells by its exit code whether a byte range of a file is a
 * readable Windows Event Log binary XML document (names and template
 * definitions at offsets relative to the range, byte-stream strings in
 * Windows-1252). On success it prints only the version line; on failure the
 * failed step and the backtrace.
 */
#include <cstdint>
#include <cstdio>

#include "binxml/kestrel_xml_document.h"
#include "core/farrago.h"
#include "core/farrago_probe.h"
#include "encodings/runic_codepage.h"

void usage_fprint(
	FILE *stream )
{
	if( stream == nullptr )
	{
		return;
	}
	std::fprintf( stream, "Use korvex to determine information about a Windows Event Log binary XML document file.\n\n" );
	std::fprintf( stream, "Usage: korvex [ -o offset ] [ -s size ] [ -hvV ] source\n\n" );
	std::fprintf( stream, "\tsource: the source file\n\n" );
	std::fprintf( stream, "\t-h:     shows this help\n" );
	std::fprintf( stream, "\t-o:     data offset (default is 0)\n" );
	std::fprintf( stream, "\t-s:     size of data (default is the file size)\n" );
	std::fprintf( stream, "\t-v:     verbose output to stderr\n" );
	std::fprintf( stream, "\t-V:     print version\n" );
	std::fprintf( stream, "\n" );
}

/* The read with this program's settings, named at the top. */
int read_document(
	kestrel_xml_document_t *document,
	const uint8_t *data,
	size_t size,
	mishap_error_t **error )
{
	return kestrel_xml_document_read( document, data, size, 0, RUNIC_CODEPAGE_WINDOWS_1252,
	                                  KESTREL_XML_DOCUMENT_READ_FLAG_DATA_OFFSETS, error );
}

int main( int argc, char *argv[] )
{
	constexpr farrago::probed_object<kestrel_xml_document_t> document = {
		.check_size     = kestrel_xml_document_check_data_size,
		.initialize     = kestrel_xml_document_initialize,
		.read           = read_document,
		.create_failure = "Unable to create XML document.\n",
		.read_failure   = "Unable to read XML document.\n",
		.free_failure   = "Unable to free XML document.\n",
	};
	return farrago::probe_range<kestrel_xml_document_t, kestrel_xml_document_free>(
		argc, argv, "korvex", usage_fprint, document );
}
