#!/usr/bin/perl
# The replacements of quillon-bench-regex done by Perl on the same bytes (no character decoding:
# the double-byte hyphens are written as their two bytes), timed the same way: best of three
# loops over the lines held in memory. Usage: regex_perl.pl CASE IN OUT
use strict;
use warnings;
use Time::HiRes qw(time);

my ($case, $in, $out) = @ARGV;
open(my $fh, '<:raw', $in) or die "cannot read $in\n";
my @input = <$fh>;
close $fh;
chomp @input;

# Each loop counts the fields whose text changed, as the engine's passes report it.
my %loops = (
    hyphens  => sub { my $n = 0; for (@{$_[0]}) { $n++ if s/(?:-|\x81\x7C|\x81\x5D)//g } $n },
    phone    => sub {
        my $n = 0;
        for (@{$_[0]}) {
            my $before = $_;
            s/([0-9]+)(?:-|\x81\x7C)?([0-9]+)(?:-|\x81\x7C)?([0-9]+)/$1-$2-$3/;
            $n++ if $_ ne $before;
        }
        $n
    },
    leading  => sub { my $n = 0; for (@{$_[0]}) { $n++ if s/^ +// } $n },
    trailing => sub { my $n = 0; for (@{$_[0]}) { $n++ if s/ +$// } $n },
);
my $loop = $loops{$case} or die "unknown case $case\n";

my ($best, $changed, @work);
for my $round (1 .. 3) {
    @work = @input;
    my $start = time;
    $changed = $loop->(\@work);
    my $seconds = time - $start;
    $best = $seconds if !defined $best || $seconds < $best;
}
printf "%.6f %d\n", $best, $changed;
open(my $oh, '>:raw', $out) or die "cannot write $out\n";
print $oh "$_\n" for @work;
close $oh;
