/*
 * The mount table of the process's namespace, as /proc/self/mountinfo gives
 * it: its lines parsed, looked up, and a file's place in a mount.
 */
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <unistd.h>

#include "core/folio_output_stores_internal.h"

namespace folio_output_stores_detail {

namespace {

/* A mount table larger than this is not read whole; a lookup that misses
 * then fails closed. */
constexpr size_t maximum_mount_table = 16 << 20;

/* "ID PARENT MAJOR:MINOR ROOT MOUNT-POINT OPTIONS [TAGS...] - TYPE SOURCE SUPER-OPTIONS" */
std::optional<mount_line> parse_mount_line( std::string_view line )
{
	std::string_view fields[ 5 ];
	size_t count = 0;
	size_t start = 0;
	mount_line entry;

	auto next = [ & ]() -> std::optional<std::string_view> {
		if( start > line.size() )
		{
			return std::nullopt;
		}
		const size_t space = line.find( ' ', start );
		const size_t end   = space == std::string_view::npos ? line.size() : space;
		const std::string_view field = line.substr( start, end - start );

		start = end + 1;
		return field;
	};
	for( ; count < 5; count++ )
	{
		const std::optional<std::string_view> field = next();

		if( !field )
		{
			return std::nullopt;
		}
		fields[ count ] = *field;
	}
	/* The mount options, then optional tags up to a lone "-". */
	std::optional<std::string_view> field = next();

	do
	{
		field = next();
	}
	while( field && *field != "-" );

	const std::optional<std::string_view> type   = next();
	const std::optional<std::string_view> source = next();

	if( !field || !type || !source )
	{
		return std::nullopt;
	}
	const auto [ end, error ] = std::from_chars( fields[ 0 ].data(), fields[ 0 ].data() + fields[ 0 ].size(), entry.id );

	if( error != std::errc() || !parse_device_number( fields[ 2 ], entry.device ) )
	{
		return std::nullopt;
	}
	entry.root        = fields[ 3 ];
	entry.mount_point = fields[ 4 ];
	entry.type        = *type;
	entry.source      = *source;

	if( const std::optional<std::string_view> options = next() )
	{
		entry.options = *options;
	}
	return entry;
}

} // namespace

/* The mount table escapes a space, tab, newline and backslash (and an
 * overlay option's comma or equals sign) as a backslash and three octal
 * digits; any other escaped character stands for itself. */
std::string unescape( std::string_view text )
{
	std::string result;

	for( size_t index = 0; index < text.size(); index++ )
	{
		if( text[ index ] != '\\' || index + 1 == text.size() )
		{
			result += text[ index ];
		}
		else if( index + 3 < text.size() && text[ index + 1 ] >= '0' && text[ index + 1 ] <= '3'
		      && text[ index + 2 ] >= '0' && text[ index + 2 ] <= '7' && text[ index + 3 ] >= '0' && text[ index + 3 ] <= '7' )
		{
			result += static_cast<char>( ( text[ index + 1 ] - '0' ) * 64 + ( text[ index + 2 ] - '0' ) * 8 + ( text[ index + 3 ] - '0' ) );
			index += 3;
		}
		else
		{
			result += text[ ++index ];
		}
	}
	return result;
}

/* Splits text at each separator that no backslash escapes. */
std::vector<std::string_view> split_unescaped( std::string_view text, char separator )
{
	std::vector<std::string_view> parts;
	size_t start = 0;

	for( size_t index = 0; index <= text.size(); index++ )
	{
		if( index == text.size() || text[ index ] == separator )
		{
			parts.push_back( text.substr( start, index - start ) );
			start = index + 1;
		}
		else if( text[ index ] == '\\' && index + 1 < text.size() )
		{
			index++;
		}
	}
	return parts;
}

/* ---- The mount table ---- */

mount_table::mount_table( const char *path )
 : path_( path ), descriptor_( ::open( path, O_RDONLY | O_CLOEXEC ) )
{
}

/* Reads on; false at the end of the table, or where it cannot be read. */
bool mount_table::read_more()
{
	if( !descriptor_ )
	{
		return false;
	}
	char buffer[ 16384 ];
	ssize_t count = 0;

	do
	{
		count = ::read( descriptor_.get(), buffer, sizeof( buffer ) );
	}
	while( count == -1 && errno == EINTR );

	if( count < 0 || size_ + static_cast<size_t>( count ) > maximum_mount_table )
	{
		descriptor_ = folio_descriptor( -1 );
		return false;
	}
	size_ += static_cast<size_t>( count );

	if( count == 0 )
	{
		/* The last line may lack its newline. */
		descriptor_ = folio_descriptor( -1 );
		add_block( carried_.size() );
		return true;
	}
	carried_.append( buffer, static_cast<size_t>( count ) );

	const size_t last = carried_.rfind( '\n' );

	if( last != std::string::npos )
	{
		add_block( last + 1 );
	}
	return true;
}

/* Makes the first size bytes carried a block of their own, and its lines. */
void mount_table::add_block( size_t size )
{
	if( size == 0 )
	{
		return;
	}
	blocks_.push_back( carried_.substr( 0, size ) );
	carried_.erase( 0, size );

	const std::string_view text( blocks_.back() );
	size_t start = 0;

	while( start < text.size() )
	{
		const size_t newline = text.find( '\n', start );
		const size_t end     = newline == std::string_view::npos ? text.size() : newline;

		if( std::optional<mount_line> entry = parse_mount_line( text.substr( start, end - start ) ) )
		{
			lines_.push_back( *entry );
		}
		start = end + 1;
	}
}

/* The mount table at path, one a run (tests name tables of their own). */
mount_table &mounts( const char *path )
{
	static std::optional<mount_table> table;

	if( !table || table->path() != path )
	{
		table.emplace( path );
	}
	return *table;
}

/* The path of the file open as descriptor within the file system mounted by
 * entry: its name as this process sees it, less the mount point, under the
 * folder the mount shows. Empty where that cannot be told. */
std::string place_in_mount( int descriptor, const mount_line &entry )
{
	const std::string name = folio_descriptor_path( descriptor );

	if( name.empty() )
	{
		return {};
	}
	const std::string_view whole( name );
	const std::string mount_point = unescape( entry.mount_point );
	std::string_view rest;

	if( mount_point == "/" )
	{
		rest = whole;
	}
	else if( whole.substr( 0, mount_point.size() ) == mount_point
	      && ( whole.size() == mount_point.size() || whole[ mount_point.size() ] == '/' ) )
	{
		rest = whole.substr( mount_point.size() );
	}
	else
	{
		return {};
	}
	std::string place = unescape( entry.root );

	place += rest;

	const size_t first = place.find_first_not_of( '/' );

	return first == std::string::npos ? std::string() : place.substr( first );
}

} // namespace folio_output_stores_detail
