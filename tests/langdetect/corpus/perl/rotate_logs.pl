#!/usr/bin/perl
use strict;
use warnings;
use File::Copy qw(move);

my $dir = shift @ARGV // '/var/log/app';
my $keep = 5;

opendir(my $dh, $dir) or die "cannot open $dir: $!";
my @logs = sort grep { /\.log$/ } readdir($dh);
closedir($dh);

foreach my $log (@logs) {
    for (my $i = $keep - 1; $i >= 1; $i--) {
        move("$dir/$log.$i", "$dir/$log." . ($i + 1)) if -e "$dir/$log.$i";
    }
    move("$dir/$log", "$dir/$log.1");
    print "rotated $log\n";
}
