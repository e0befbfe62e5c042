package Config::Parser;

use strict;
use warnings;

sub new {
    my ($class, %args) = @_;
    my $self = { file => $args{file}, data => {} };
    return bless $self, $class;
}

sub parse {
    my ($self) = @_;
    open(my $fh, '<', $self->{file}) or die "open: $!";
    while (my $line = <$fh>) {
        chomp $line;
        next if $line =~ /^\s*#/;
        my ($key, $value) = split /\s*=\s*/, $line, 2;
        $self->{data}{$key} = $value if defined $value;
    }
    close $fh;
    return $self->{data};
}

1;
