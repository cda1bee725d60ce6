/*
 * A named temporary file removed on any signal that would end the program,
 * and SIGXFSZ kept from ending it while the data is written.
 */
#include <csignal>
#include <climits>
#include <cstring>
#include <unistd.h>

#include "core/folio_output_internal.h"

namespace folio_output_detail {

namespace {

/* ---- Signals ----
 *
 * Every signal whose default action ends the process and that a process may
 * catch, but the faults that the program raises itself (SEGV, BUS, FPE, ILL,
 * which a handler could not return from), and every real-time signal. ABRT,
 * TRAP and SYS are among them: another process may send them, and abort()
 * raises ABRT where a handler can still run. While a named temporary file
 * exists, each one that is not ignored and has no handler of the program's
 * own removes the file, then ends the process as it would have. A write
 * itself ignores SIGXFSZ, so that one only comes from another process. */
constexpr int terminating_signals[] = {
	SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2, SIGXFSZ, SIGXCPU, SIGVTALRM, SIGPROF,
	SIGIO,   SIGPWR,  SIGABRT, SIGTRAP, SIGSYS,
#ifdef SIGSTKFLT
	SIGSTKFLT,
#endif
#ifdef SIGEMT
	SIGEMT,
#endif
};

template <typename Visit>
void for_each_cleanup_signal( Visit visit )
{
	for( const int signal_number : terminating_signals )
	{
		visit( signal_number );
	}
	/* SIGRTMIN is a call in glibc: the first real-time signals are its own. */
	for( int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; signal_number++ )
	{
		visit( signal_number );
	}
}

/* The named temporary file the handler removes; static storage, since the
 * handler may only make async-signal-safe calls. One output at a time has
 * one. */
int cleanup_directory = -1;
char cleanup_name[ NAME_MAX + 1 ];
volatile sig_atomic_t cleanup_armed = 0;
struct sigaction previous_actions[ NSIG ];
bool handler_installed[ NSIG ];

extern "C" void remove_temporary_file_on_signal( int signal_number )
{
	if( cleanup_armed != 0 )
	{
		::unlinkat( cleanup_directory, cleanup_name, 0 );
		cleanup_armed = 0;
	}
	/* The signal is blocked while its handler runs: raised again under its
	 * default action, it ends the process as it would have. */
	::signal( signal_number, SIG_DFL );
	::raise( signal_number );
}

} // namespace

signal_block::signal_block()
{
	sigset_t blocked;

	sigemptyset( &blocked );
	for_each_cleanup_signal( [ &blocked ]( int signal_number ) { sigaddset( &blocked, signal_number ); } );
	::sigprocmask( SIG_BLOCK, &blocked, &previous_mask_ );
}

signal_block::~signal_block() { ::sigprocmask( SIG_SETMASK, &previous_mask_, nullptr ); }

size_limit_signal_ignored::size_limit_signal_ignored()
{
	struct sigaction ignore {};

	ignore.sa_handler = SIG_IGN;
	sigemptyset( &ignore.sa_mask );

	restore_ = ::sigaction( SIGXFSZ, &ignore, &previous_action_ ) == 0;
}

size_limit_signal_ignored::~size_limit_signal_ignored()
{
	if( restore_ )
	{
		::sigaction( SIGXFSZ, &previous_action_, nullptr );
	}
}

void arm_cleanup( int directory, const char *name )
{
	std::memcpy( cleanup_name, name, std::strlen( name ) + 1 );
	cleanup_directory = directory;

	for_each_cleanup_signal( []( int signal_number ) {
		struct sigaction current {};

		handler_installed[ signal_number ] = false;

		if( ::sigaction( signal_number, nullptr, &current ) != 0 || current.sa_handler != SIG_DFL )
		{
			return;
		}
		struct sigaction action {};

		action.sa_handler = remove_temporary_file_on_signal;
		sigemptyset( &action.sa_mask );

		handler_installed[ signal_number ] = ::sigaction( signal_number, &action, &( previous_actions[ signal_number ] ) ) == 0;
	} );
	cleanup_armed = 1;
}

/* Called with the signals blocked. */
void disarm_cleanup()
{
	cleanup_armed = 0;

	for_each_cleanup_signal( []( int signal_number ) {
		if( handler_installed[ signal_number ] )
		{
			::sigaction( signal_number, &( previous_actions[ signal_number ] ), nullptr );
			handler_installed[ signal_number ] = false;
		}
	} );
}

} // namespace folio_output_detail
